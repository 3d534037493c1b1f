// The kept closing members of direct bodies: a tile's text from the template must be the text
// written for that tile, whatever its centre and view positions; where the template cannot
// stand for a tile it is not used.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "direct/BodyTail.h"
#include "nkfcu/NkJson.h"

namespace {

using nktiles::ViewIndexOf;
using nktiles::direct::AppendCentre;
using nktiles::direct::BodyTails;
using nktiles::direct::TailKey;

using Views = std::map<std::string, int>;

ViewIndexOf Lookup(const Views& views) {
  return [&views](const std::string& name) {
    auto at = views.find(name);
    return at == views.end() ? -1 : at->second;
  };
}

// Members shaped as a body's: the centre first, views looked up by name (a name not found
// stays), a number that looks like a view index but is none.
BodyTails::Writer Members(bool hasRtc, const double* rtc, int literal) {
  return [=](const ViewIndexOf& views, std::string& out) {
    out.append(",\"extensions\":{");
    if (hasRtc) {
      out.append("\"CESIUM_RTC\":{\"center\":");
      AppendCentre(rtc, out);
      out.append("},");
    }
    out.append("\"k\":[");
    bool first = true;
    for (const char* name : {"shader_a", "missing", "image_b"}) {
      if (!first) out.push_back(',');
      first = false;
      const int i = views(name);
      out.append("{\"bufferView\":");
      if (i < 0)
        NkWriteJsonString(name, out);
      else
        out.append(std::to_string(i));
      out.push_back('}');
    }
    out.append("]},\"n\":" + std::to_string(literal) + "}");
  };
}

struct Tile {
  double rtc[3];
  Views views;
};

TEST(BodyTail, TemplateWritesEachTilesNumbers) {
  const Tile first{{1.5, -2.25, 3e6}, {{"shader_a", 7}, {"image_b", 9}}};
  const Tile later[] = {
      {{-6378137.125, 0.1, 42}, {{"shader_a", 70}, {"image_b", 1234}}},
      {{1.5, -2.25, 3e6}, {{"shader_a", 0}, {"image_b", 1}}},
  };
  for (bool hasRtc : {true, false}) {
    SCOPED_TRACE(hasRtc);
    BodyTails tails;
    const TailKey key{hasRtc, false, {6378137, 298.257, 117, 500000, 0, 1}};
    std::string out = "{";
    EXPECT_FALSE(tails.Append(key, first.rtc, Lookup(first.views), out));
    EXPECT_EQ(out, "{");
    tails.WriteAndKeep(key, first.rtc, Lookup(first.views), Members(hasRtc, first.rtc, 5), out);
    std::string direct = "{";
    Members(hasRtc, first.rtc, 5)(Lookup(first.views), direct);
    EXPECT_EQ(out, direct);
    for (const Tile& t : later) {
      std::string kept = "{", written = "{";
      ASSERT_TRUE(tails.Append(key, t.rtc, Lookup(t.views), kept));
      Members(hasRtc, t.rtc, 5)(Lookup(t.views), written);
      EXPECT_EQ(kept, written);
    }
    TailKey other = key;
    other.compressed = true;
    std::string none;
    EXPECT_FALSE(tails.Append(other, first.rtc, Lookup(first.views), none));
    other = key;
    other.cs[2] = 120;
    EXPECT_FALSE(tails.Append(other, first.rtc, Lookup(first.views), none));
    EXPECT_TRUE(none.empty());
  }
}

TEST(BodyTail, ViewsThatResolveOtherwiseWriteAnew) {
  const double rtc[3] = {10, 20, 30};
  BodyTails tails;
  const TailKey key{true, false, {}};
  const Views kept{{"shader_a", 3}, {"image_b", 4}};
  std::string out;
  tails.WriteAndKeep(key, rtc, Lookup(kept), Members(true, rtc, 0), out);
  const Views cases[] = {
      {{"shader_a", 3}},                                  // one found before is not now
      {{"shader_a", 3}, {"image_b", 4}, {"missing", 2}},  // one not found before is now
  };
  for (const Views& v : cases) {
    std::string text = "x";
    EXPECT_FALSE(tails.Append(key, rtc, Lookup(v), text));
    EXPECT_EQ(text, "x");  // nothing half-written
  }
}

TEST(BodyTail, NumbersLikeStandInsStayRight) {
  // Literals near the template's stand-in numbers: an ambiguous split must never show.
  const double rtc[3] = {1, 2, 3};
  const Views views{{"shader_a", 3}, {"image_b", 4}}, next{{"shader_a", 8}, {"image_b", 9}};
  for (int literal = 1999998990; literal <= 1999999020; ++literal) {
    SCOPED_TRACE(literal);
    BodyTails tails;
    const TailKey key{true, false, {}};
    std::string out, direct;
    tails.WriteAndKeep(key, rtc, Lookup(views), Members(true, rtc, literal), out);
    Members(true, rtc, literal)(Lookup(views), direct);
    EXPECT_EQ(out, direct);
    std::string kept, written;
    Members(true, rtc, literal)(Lookup(next), written);
    if (tails.Append(key, rtc, Lookup(next), kept)) {
      EXPECT_EQ(kept, written);
    }
  }
}

}  // namespace
