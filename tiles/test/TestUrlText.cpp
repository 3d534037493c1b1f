// The parts of a URL read apart from the tile grammar: query split, JSONP callback, imagery path
// swap and the form written to the exception log.
#include <gtest/gtest.h>

#include "nkfcu/NkString.h"
#include "router/UrlText.h"

namespace nktiles {
namespace {

// The split is at the first '?', and later ones belong to the query: "/a?b?c" gives "/a" and
// "b?c".
TEST(UrlText, SplitQuery) {
  const struct {
    const char16_t *url, *path, *query;
  } cases[] = {
      {u"/7_0_0.json?a=1", u"/7_0_0.json", u"a=1"},
      {u"/7_0_0.json", u"/7_0_0.json", u""},
      {u"?callback=f", u"?callback=f", u""},  // '?' at position 0 stays in the path
      {u"/a?b?c", u"/a", u"b?c"},
      {u"/a?", u"/a", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(CNkString(c.url).ToUtf8());
    const UrlParts parts = SplitUrlQuery(c.url);
    EXPECT_EQ(parts.path, c.path);
    EXPECT_EQ(parts.query, c.query);
  }
}

// The value is trimmed before it is cut, or " jQuery_12.cb " would end at its leading blank and be
// empty. What remains must be ASCII letters, digits, '_', '$' or '.', with no digit in front.
// Escapes are not decoded, so "%66" is refused although it stands for 'f'.
TEST(UrlText, JsonpCallbackMustBeAnIdentifier) {
  const struct {
    const char16_t* query;
    const char16_t* callback;  // NULL: refused
  } cases[] = {
      {u"callback=cb", u"cb"},
      {u"callback= jQuery_12.cb ", u"jQuery_12.cb"},
      {u"callback=$f&x=1", u"$f"},
      {u"a=1&callback=f", u"f"},  // the parameter, wherever it stands
      {u"callback=f/x", u"f"},    // cut before a '/', ' ' or '\'
      {u"callback=f x", u"f"},
      {u"callback=alert(document.domain);x", nullptr},
      {u"callback=f</script>", nullptr},
      {u"callback=1f", nullptr},
      {u"callback=", nullptr},
      {u"callback=/f", nullptr},
      {u"xcallback=f", nullptr},
      {u"callback=%66", nullptr},
      {u"callback=f\u4e2d", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(CNkString(c.query).ToUtf8());
    std::u16string callback;
    EXPECT_EQ(ParseJsonpCallback(c.query, callback), c.callback != nullptr);
    if (c.callback != nullptr) {
      EXPECT_EQ(callback, c.callback);
    }
  }
  // The limit is 128 characters: exactly 128 pass, and one more is refused, not shortened.
  const std::u16string longest = u"callback=" + std::u16string(128, u'a');
  std::u16string callback;
  EXPECT_TRUE(ParseJsonpCallback(longest, callback));
  EXPECT_FALSE(ParseJsonpCallback(longest + u"a", callback));
  EXPECT_TRUE(QueryAsksForJsonp(u"a=1&callback=f"));
  EXPECT_FALSE(QueryAsksForJsonp(u"cb=f"));
}

// A swap needs two components before the name: "/3/6/5" becomes "/3/5/6.jpg", but "/6/5" has too
// few. The separators stay as they were given.
TEST(UrlText, ImageryPathSwapsItsLastTwoComponents) {
  const struct {
    const char16_t *path, *expect;
    bool rewritten;
  } cases[] = {
      {u"\\3\\6\\5", u"\\3\\5\\6.jpg", true},
      {u"/3/6/5", u"/3/5/6.jpg", true},
      {u"/tiles/12/3400/1234", u"/tiles/12/1234/3400.jpg", true},
      {u"/6/5", u"/6/5", false},  // only one component before the name
      {u"/5", u"/5", false},
      {u"5", u"5", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(CNkString(c.path).ToUtf8());
    // The rewrite works in place, so each row gets its own copy. A path that is not rewritten must
    // come back unchanged.
    std::u16string path = c.path;
    EXPECT_EQ(RewriteImageryTilePath(path), c.rewritten);
    EXPECT_EQ(path, c.expect);
  }
}

// Parameter names stay readable while each value becomes "***"; "flag" has no '=' and so no value
// to hide. Control characters are written as hex, so "\r\n" cannot start a new line in the log.
TEST(UrlText, LoggedUrlHidesQueryValuesAndControlCharacters) {
  const struct {
    const char *url, *expect;
  } cases[] = {
      {"/7_0_0.json", "/7_0_0.json"},
      {"/a.json?token=secret&x=1", "/a.json?token=***&x=***"},
      {"/a.json?flag", "/a.json?flag"},
      {"/a%20b.json", "/a%20b.json"},  // '%' as it stands
      {"/a\r\nERROR forged", "/a\\x0D\\x0AERROR forged"},
      {"?token=x", "?token=x"},  // no query: '?' at position 0
      {nullptr, "null"},
  };
  for (const auto& c : cases) {
    // The expected text labels the row because the URL itself may be NULL.
    SCOPED_TRACE(c.expect);
    EXPECT_EQ(UrlForLog(c.url), c.expect);
  }
}

}  // namespace
}  // namespace nktiles
