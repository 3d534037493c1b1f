// The tile quadtree of one class: the root cell is the square around the city; an object goes
// to the deepest cell that holds its footprint, a tall one a level higher; a tile exists for
// every cell that holds objects and for each of its ancestors. A root with children has no body
// of its own, so when the tree has more than the root, an object that would land in the root
// goes to the level-1 cell of its centre instead, and that tile's region grows to hold it.
#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "city_internal.h"

namespace nkcity {
namespace {

struct Cell {
  int level;
  int64_t iy, ix;
  bool operator<(const Cell& o) const {
    return std::tie(level, iy, ix) < std::tie(o.level, o.iy, o.ix);
  }
};

constexpr double kDegToRad = M_PI / 180;

Rect Union(const Rect& a, const Rect& b) {
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

}  // namespace

int QuadtreeLevels(const Rect& root) {
  double side = std::max(root.x1 - root.x0, root.y1 - root.y0);
  int levels = static_cast<int>(std::floor(std::log2(std::max(side, 1.0) / 60)));
  return std::clamp(levels, 3, 12);
}

Quadtree BuildQuadtree(const std::vector<Placed>& objects, const Rect& root, int levels,
                       int32_t firstId, const LocalFrame& f) {
  const double side = std::max(root.x1 - root.x0, root.y1 - root.y0);
  const Rect square{root.Cx() - side / 2, root.Cy() - side / 2, root.Cx() + side / 2,
                    root.Cy() + side / 2};
  struct Content {
    bool direct = false;
    double maxHeight = 1;
    std::optional<Rect> bounds;  // the objects in the cell and below
  };
  auto cellIndex = [&](double v, double origin, int level) {
    int64_t i = static_cast<int64_t>(std::floor((v - origin) / (side / std::ldexp(1.0, level))));
    return std::clamp<int64_t>(i, 0, (int64_t{1} << level) - 1);
  };
  std::vector<Cell> cellOf;
  for (const Placed& o : objects) {
    Cell cell{0, 0, 0};
    for (int l = levels; l >= 0; --l) {
      int64_t ix0 = cellIndex(o.box.x0, square.x0, l),
              ix1 = cellIndex(o.box.x1 - 1e-9, square.x0, l);
      int64_t iy0 = cellIndex(o.box.y0, square.y0, l),
              iy1 = cellIndex(o.box.y1 - 1e-9, square.y0, l);
      if ((ix0 == ix1 && iy0 == iy1) || l == 0) {
        cell = {l, iy0, ix0};
        break;
      }
    }
    if (o.tall && cell.level > 0) cell = {cell.level - 1, cell.iy >> 1, cell.ix >> 1};
    cellOf.push_back(cell);
  }
  const bool rootHasChildren =
      std::any_of(cellOf.begin(), cellOf.end(), [](const Cell& c) { return c.level > 0; });
  std::map<Cell, Content> cells;
  std::vector<std::pair<int32_t, Cell>> placed;
  for (size_t k = 0; k < objects.size(); ++k) {
    const Placed& o = objects[k];
    Cell cell = cellOf[k];
    if (cell.level == 0 && rootHasChildren)
      cell = {1, cellIndex(o.box.Cy(), square.y0, 1), cellIndex(o.box.Cx(), square.x0, 1)};
    placed.push_back({o.objectId, cell});
    for (Cell c = cell;; c = {c.level - 1, c.iy >> 1, c.ix >> 1}) {
      Content& content = cells[c];
      content.maxHeight = std::max(content.maxHeight, o.height);
      if (c.level == cell.level) content.direct = true;
      content.bounds = content.bounds ? Union(*content.bounds, o.box) : o.box;
      if (c.level == 0) break;
    }
  }
  cells[Cell{0, 0, 0}];  // the root, even when the class holds nothing
  Quadtree q;
  std::map<Cell, int32_t> ids;
  int32_t next = firstId;
  for (const auto& [cell, content] : cells) {
    ids[cell] = next;
    CityTile t;
    t.id = next++;
    if (cell.level > 0) t.parent = ids.at(Cell{cell.level - 1, cell.iy >> 1, cell.ix >> 1});
    t.hasObjects = content.direct;
    t.level = cell.level;
    double size = side / std::ldexp(1.0, cell.level);
    double x0 = square.x0 + static_cast<double>(cell.ix) * size,
           y0 = square.y0 + static_cast<double>(cell.iy) * size;
    Rect area{x0, y0, x0 + size, y0 + size};
    if (content.bounds) area = Union(area, *content.bounds);
    double w = 1e9, s = 1e9, e = -1e9, n = -1e9;
    for (double x : {area.x0, area.x1})
      for (double y : {area.y0, area.y1}) {
        double lon, lat;
        f.ToLonLat(x, y, lon, lat);
        w = std::min(w, lon);
        e = std::max(e, lon);
        s = std::min(s, lat);
        n = std::max(n, lat);
      }
    t.region = {w * kDegToRad, s * kDegToRad, e * kDegToRad, n * kDegToRad, 0, content.maxHeight};
    f.ToLonLat(x0 + size / 2, y0 + size / 2, t.centerLon, t.centerLat);
    q.tiles.push_back(t);
  }
  for (const auto& [id, cell] : placed) q.objectTile.push_back({id, ids.at(cell)});
  return q;
}

}  // namespace nkcity
