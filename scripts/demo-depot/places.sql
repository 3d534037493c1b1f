-- The demo depot's places, made with the sqlite3 shell from the city database attached as "city"
-- (make-places gives its roads as the view "city_road", empty for a city without roads): the table
-- "places" of the database source (every building: its name and address, longitude, latitude and
-- roof height)
-- and, on standard output, the local JSON source's file (every street).
--
-- A model's position is the Earth-centred point "extras.nkModel.eciCenter" of its glb's JSON chunk
-- (the chunk's length is the little-endian word at byte 12), turned into WGS84 longitude, latitude
-- and height with Bowring's formula (well under a millimetre off at these heights).
CREATE TEMP VIEW hexdigit AS SELECT '0123456789ABCDEF' AS d;
CREATE TEMP VIEW model_centre AS
  WITH chunk AS (
    SELECT 'BUILDING' AS kind, OBJID AS id, MODEL AS m, hex(substr(MODEL, 13, 4)) AS h
      FROM city.C_BUILDING
    UNION ALL
    SELECT 'ROAD', OBJID, MODEL, hex(substr(MODEL, 13, 4)) FROM city_road),
  sized AS (
    SELECT kind, id, m,
      (SELECT sum(((instr(d, substr(h, 2 * k + 1, 1)) - 1) * 16 +
                   instr(d, substr(h, 2 * k + 2, 1)) - 1) << (8 * k))
         FROM hexdigit, (SELECT 0 AS k UNION ALL SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3))
        AS len
      FROM chunk),
  ecef AS (
    SELECT kind, id, json_extract(js, '$[0]') AS x, json_extract(js, '$[1]') AS y,
           json_extract(js, '$[2]') AS z
      FROM (SELECT kind, id, json_extract(CAST(substr(m, 21, len) AS TEXT),
                                          '$.extras.nkModel.eciCenter') AS js FROM sized)),
  wgs AS (SELECT 6378137.0 AS a, 6356752.314245179 AS b, 0.0066943799901413165 AS e2,
                 0.006739496742276434 AS ep2),
  bowring AS (
    SELECT kind, id, x, y, z, a, b, e2, ep2, sqrt(x * x + y * y) AS p,
           atan2(z * a, sqrt(x * x + y * y) * b) AS t
      FROM ecef, wgs),
  geo AS (
    SELECT kind, id, x, y, p, a, e2,
           atan2(z + ep2 * b * power(sin(t), 3), p - e2 * a * power(cos(t), 3)) AS phi
      FROM bowring)
  SELECT kind, id, degrees(atan2(y, x)) AS lon, degrees(phi) AS lat,
         p / cos(phi) - a / sqrt(1 - e2 * sin(phi) * sin(phi)) AS h
    FROM geo;

DROP TABLE IF EXISTS places;
CREATE TABLE places(NAME TEXT NOT NULL, LON REAL NOT NULL, LAT REAL NOT NULL, Z REAL NOT NULL);
-- A name with its address: building names repeat across a large city.
INSERT INTO places
  SELECT b.BLDNAME || coalesce('（' || b.ADDRESS || '）', ''), c.lon, c.lat, c.h + b.HEIGHT
    FROM city.C_BUILDING b JOIN model_centre c ON c.kind = 'BUILDING' AND c.id = b.OBJID
   WHERE b.BLDNAME IS NOT NULL ORDER BY b.OBJID;

-- The city's streets run east-west first (纬路, numbered from the south), then north-south
-- (经路, numbered from the west), as nkmodeldb lays them out.
.mode list
.headers off
WITH n AS (SELECT count(*) / 2 AS half FROM city_road),
  named AS (
    SELECT c.id, c.lon, c.lat, c.h,
           CASE WHEN c.id <= half THEN '纬' ELSE '经' END AS axis,
           CASE WHEN c.id <= half THEN c.id ELSE c.id - half END AS k
      FROM model_centre c, n WHERE c.kind = 'ROAD')
SELECT json_object('poi', json_group_array(json_object(
         'name', axis || CASE WHEN k <= 10 THEN substr('一二三四五六七八九十', k, 1) ELSE k END
                 || '路',
         'lon', lon, 'lat', lat, 'z', h)))
  FROM (SELECT * FROM named ORDER BY id);
