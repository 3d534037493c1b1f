// CMyJsonValue and CMyJsonObj over nlohmann::ordered_json, and the views they answer.
// A view is a small handle on a node of an owning tree. The tree's root keeps every view made
// from it in one store, keyed by node address, so repeated lookups of a node answer the same view
// and the caller never deletes one. A view whose node moved or went away stays allocated until its
// root goes; its node pointer is then stale, which the sanitizer builds catch on use.
// Key paths use "\" between nested keys; a path with an empty segment is invalid.
#include "nkfcu/NkJson.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "json_text.h"
#include "nkfcu/NkStringUtils.h"

using JNode = nlohmann::ordered_json;

// The store behind one root. It owns its views through unique_ptr, while the nodes they point at
// belong to the tree, so dropping the store frees handles and no JSON data.
struct NkJsonViews {
  std::unordered_map<const JNode*, std::unique_ptr<CMyJsonValue>> values;
  // Kept apart from the value views because one node can have both: ValueObj asks for an object
  // view at the very address a value view may already use.
  std::unordered_map<const JNode*, std::unique_ptr<CMyJsonObj>> objects;

  // The lookup inserts an empty slot for an unknown address, which is then filled once. The view
  // gets this store as its own, so lookups made through it land here too.
  CMyJsonValue* ValueView(JNode* node) {
    auto& slot = values[node];
    if (!slot) slot.reset(new CMyJsonValue(CMyJsonValue::ViewTag{}, node, this));
    return slot.get();
  }
  CMyJsonObj* ObjView(JNode* node) {
    auto& slot = objects[node];
    if (!slot) slot.reset(new CMyJsonObj(CMyJsonObj::ViewTag{}, node, this));
    return slot.get();
  }
};

namespace {

// Callers test for NULL before they convert.
std::string Utf8(const NkWChar* key) {
  return NkStringUtils::ToUtf8(key);
}

// A path is valid when none of its "\"-separated segments is empty.
bool ValidPath(std::string_view path) {
  // "a" and "a\b" pass; "\a" and "a\\b" do not. NextSegment relies on this, because it takes an
  // empty rest to mean the last segment.
  return !path.empty() && path.front() != '\\' && path.back() != '\\' &&
         path.find("\\\\") == std::string_view::npos;
}

// Cuts the first segment off a valid path; rest is empty after the last one.
std::string_view NextSegment(std::string_view& rest) {
  // "a\b\c" yields "a" and leaves "b\c". Without a separator cut is npos, so substr takes the
  // whole text.
  size_t cut = rest.find('\\');
  std::string_view part = rest.substr(0, cut);
  rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
  return part;
}

// Linear scan, since the members are kept as a sequence in insertion order. With duplicate keys
// the first one wins, for lookups, replacement and erasing alike.
JNode::object_t::iterator FindMember(JNode::object_t& members, std::string_view key) {
  auto it = members.begin();
  for (; it != members.end(); ++it)
    if (it->first == key) break;
  return it;
}

// Accepts a null or non-object node, so path walks can go on without testing each step. The
// answered pointer points into the member storage and holds only until members are added or
// removed.
JNode* FindChild(JNode* node, std::string_view key) {
  if (!node || !node->is_object()) return nullptr;
  auto& members = node->get_ref<JNode::object_t&>();
  auto it = FindMember(members, key);
  return it == members.end() ? nullptr : &it->second;
}

// Replaces an existing member in place or appends a new one.
void SetMember(JNode& object, std::string_view key, JNode&& value) {
  // Replacing assigns into the existing node, so the member keeps its position and address and a
  // view on it sees the new value. Appending may reallocate the storage and move all the members
  // of this object.
  auto& members = object.get_ref<JNode::object_t&>();
  auto it = FindMember(members, key);
  if (it != members.end())
    it->second = std::move(value);
  else
    members.emplace_back(std::string(key), std::move(value));
}

// Walks one object level per segment. In {"a":{"b":1}} the path "a\b" finds 1, while "a\b\c"
// answers nullptr because 1 is no object.
JNode* FindPath(JNode* root, std::string_view path) {
  if (!ValidPath(path)) return nullptr;
  JNode* node = root;
  while (node && !path.empty()) node = FindChild(node, NextSegment(path));
  return node;
}

// Missing steps are appended as empty objects; steps that are no object become one in place.
bool SetPath(JNode* root, std::string_view path, JNode&& value) {
  // Only the steps below the root are converted; the root itself must already be an object.
  // Setting "a\b" to 1 in {"a":5} gives {"a":{"b":1}}, so the 5 is lost. Both checks come before
  // any change, so a refused call leaves the tree as it was.
  if (!root->is_object() || !ValidPath(path)) return false;
  JNode* node = root;
  for (;;) {
    std::string_view part = NextSegment(path);
    // An empty rest means part is the final key, which takes the value instead of being stepped
    // into.
    if (path.empty()) {
      SetMember(*node, part, std::move(value));
      return true;
    }
    JNode* child = FindChild(node, part);
    if (!child) {
      auto& members = node->get_ref<JNode::object_t&>();
      members.emplace_back(std::string(part), JNode::object());
      // Taken after the append, because growing the storage may move the members.
      child = &members.back().second;
    } else if (!child->is_object()) {
      *child = JNode::object();
    }
    node = child;
  }
}

// Erasing shifts the later members down by one place, so views on them must be looked up again
// afterwards.
bool EraseMember(JNode* node, std::string_view key) {
  if (!node || !node->is_object()) return false;
  auto& members = node->get_ref<JNode::object_t&>();
  auto it = FindMember(members, key);
  if (it == members.end()) return false;
  members.erase(it);
  return true;
}

// Removes only the last step and leaves its parents, even when empty: erasing "a\b" from
// {"a":{"b":1}} leaves {"a":{}}.
bool ErasePath(JNode* root, std::string_view path) {
  if (!ValidPath(path)) return false;
  JNode* node = root;
  for (;;) {
    std::string_view part = NextSegment(path);
    if (path.empty()) return EraseMember(node, part);
    // A missing step or one that is no object ends the walk with nothing erased.
    if (!(node = FindChild(node, part))) return false;
  }
}

// The double of the float's own shortest decimal text, so 0.1f is stored as 0.1.
double FloatToDouble(float f) {
  // Infinity and NaN have no decimal digits to go through, so they are cast directly.
  if (!std::isfinite(f)) return static_cast<double>(f);
  // The shortest text of a float takes about 15 characters at most, as in "-1.17549435e-38", so
  // the buffer cannot run short.
  char buf[32];
  auto end = std::to_chars(buf, buf + sizeof buf, f).ptr;
  double d = 0;
  // Parsing "0.1" gives the double nearest to 0.1; a plain cast of 0.1f would give
  // 0.10000000149011612 and show up like that in the written JSON.
  std::from_chars(buf, end, d);
  return d;
}

std::string WriteText(const JNode& v) {
  std::string out;
  NkWriteJson(v, out);
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CMyJsonValue

CMyJsonValue::CMyJsonValue() : m_node(new JNode()), m_rootViews(nullptr), m_owned(true) {}
CMyJsonValue::CMyJsonValue(int v) : m_node(new JNode(v)), m_rootViews(nullptr), m_owned(true) {}
CMyJsonValue::CMyJsonValue(int64_t v) : m_node(new JNode(v)), m_rootViews(nullptr), m_owned(true) {}
// Unsigned arguments are stored as number_unsigned and signed ones as number_integer, which is why
// ValueNumber and ValueInt have a case for each.
CMyJsonValue::CMyJsonValue(uint32_t v)
    : m_node(new JNode(v)), m_rootViews(nullptr), m_owned(true) {}
CMyJsonValue::CMyJsonValue(uint64_t v)
    : m_node(new JNode(v)), m_rootViews(nullptr), m_owned(true) {}
CMyJsonValue::CMyJsonValue(double v) : m_node(new JNode(v)), m_rootViews(nullptr), m_owned(true) {}
CMyJsonValue::CMyJsonValue(float v)
    : m_node(new JNode(FloatToDouble(v))), m_rootViews(nullptr), m_owned(true) {}
CMyJsonValue::CMyJsonValue(bool v) : m_node(new JNode(v)), m_rootViews(nullptr), m_owned(true) {}
CMyJsonValue::CMyJsonValue(const NkWChar* text)
    : m_node(text ? new JNode(Utf8(text)) : new JNode()), m_rootViews(nullptr), m_owned(true) {}

// Turns an object into a value. An owning obj is consumed and deleted, so the caller must not
// touch it afterwards; a view is only copied and stays with its root. NULL gives a null value.
CMyJsonValue::CMyJsonValue(CMyJsonObj* obj) : m_rootViews(nullptr), m_owned(true) {
  if (!obj) {
    m_node = new JNode();
  } else if (!obj->m_owned) {
    m_node = new JNode(*obj->m_node);  // a view belongs to its root: copy, never delete
  } else {
    // The nodes keep their addresses, so the object's views move over with them.
    m_node = obj->m_node;
    // Cleared so that the delete below does not free the tree now held here.
    obj->m_node = nullptr;
    m_views = std::move(obj->m_views);
    // The views hold a pointer to the store itself, which stays at the same heap address when the
    // unique_ptr moves. It is null here if obj never made a view, and Views() then creates a store
    // on demand.
    m_rootViews = m_views.get();
    delete obj;
  }
}

// A view borrows both the node and its root's store, and frees neither.
CMyJsonValue::CMyJsonValue(ViewTag, nlohmann::ordered_json* node, NkJsonViews* views)
    : m_node(node), m_rootViews(views), m_owned(false) {}

// The views in m_views go with their root, and their own destructors leave the nodes alone because
// m_owned is false for them.
CMyJsonValue::~CMyJsonValue() {
  if (m_owned) delete m_node;
}

// The new value belongs to the caller until it is handed to a method that takes it, such as
// PushArr or SetItem. The bytes are stored as given, with no UTF-8 check here.
CMyJsonValue* CMyJsonValue::FromUTF8(std::string_view s) {
  auto* v = new CMyJsonValue();
  *v->m_node = std::string(s);
  return v;
}

CMyJsonValue* CMyJsonValue::FromAnsi(const char* s) {
  auto* v = new CMyJsonValue();
  // NULL leaves the value null, not an empty string.
  if (s) *v->m_node = NkStringUtils::ToUtf8(NkStringUtils::FromAnsi(s));
  return v;
}

// Copies the items, so the caller still owns them, unlike with PushArr. A NULL entry becomes a
// null element; NULL items or a count of zero or less give an empty array.
CMyJsonValue* CMyJsonValue::NewArray(CMyJsonValue* const* items, int count) {
  auto* v = new CMyJsonValue();
  *v->m_node = JNode::array();
  if (items) {
    auto& arr = v->m_node->get_ref<JNode::array_t&>();
    for (int i = 0; i < count; ++i) arr.push_back(items[i] ? *items[i]->m_node : JNode());
  }
  return v;
}

CMyJsonValue* CMyJsonValue::NewObject() {
  auto* v = new CMyJsonValue();
  *v->m_node = JNode::object();
  return v;
}

bool CMyJsonValue::IsEmpty() const {
  return m_node->is_null();
}
bool CMyJsonValue::IsNumber() const {
  return m_node->is_number();
}
// True for signed and unsigned integers. A number held as floating point, such as 5.0, is not an
// int here, though ValueInt still reads it.
bool CMyJsonValue::IsInt() const {
  return m_node->is_number_integer();
}
bool CMyJsonValue::IsStr() const {
  return m_node->is_string();
}
bool CMyJsonValue::IsBool() const {
  return m_node->is_boolean();
}
bool CMyJsonValue::IsArr() const {
  return m_node->is_array();
}
bool CMyJsonValue::IsObj() const {
  return m_node->is_object();
}

// Answers 0 for anything that is no number; a string such as "12" is not parsed. Integers beyond
// 2^53 may be rounded to the nearest double.
double CMyJsonValue::ValueNumber() const {
  switch (m_node->type()) {
    case JNode::value_t::number_integer:
      return static_cast<double>(m_node->get<int64_t>());
    case JNode::value_t::number_unsigned:
      return static_cast<double>(m_node->get<uint64_t>());
    case JNode::value_t::number_float:
      return m_node->get<double>();
    default:
      return 0;
  }
}

// Clamps instead of wrapping: 3000000000 reads as 2147483647 and -3000000000 as -2147483648. Types
// other than numbers give 0.
int CMyJsonValue::ValueInt() const {
  switch (m_node->type()) {
    case JNode::value_t::number_integer: {
      int64_t v = m_node->get<int64_t>();
      return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
    }
    case JNode::value_t::number_unsigned: {
      uint64_t v = m_node->get<uint64_t>();
      return v > static_cast<uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(v);
    }
    case JNode::value_t::number_float: {
      double d = m_node->get<double>();
      // Tested first, because NaN fails both range comparisons below and would reach the cast.
      if (std::isnan(d)) return 0;
      // The limits are handled before the cast, since converting a double outside the range of int
      // is undefined behaviour.
      if (d >= 2147483647.0) return INT_MAX;
      if (d <= -2147483648.0) return INT_MIN;
      return static_cast<int>(d);  // truncates toward zero
    }
    default:
      return 0;
  }
}

bool CMyJsonValue::ValueBool() const {
  // The type is tested first because get<bool> throws on other types. A number 1 or a string
  // "true" therefore reads as false.
  return m_node->is_boolean() && m_node->get<bool>();
}

// A string comes back bare, without quotes or escapes, and null as an empty string. Other types
// come back as their JSON text, so 5 gives "5".
CNkString CMyJsonValue::ValueStr() const {
  switch (m_node->type()) {
    case JNode::value_t::string:
      return CNkString::FromUtf8(m_node->get_ref<const std::string&>());
    case JNode::value_t::null:
      return {};
    default:
      return CNkString::FromUtf8(WriteText(*m_node));  // numbers, booleans, containers
  }
}

int CMyJsonValue::ValueArrLength() const {
  // The array test matters: size() would answer 1 for a number or string and the member count for
  // an object.
  return m_node->is_array() ? static_cast<int>(m_node->size()) : 0;
}

// Only a root can reach the creation branch, as views are constructed with their root's store. A
// root that is never asked for a view allocates none.
NkJsonViews* CMyJsonValue::Views() {
  if (!m_rootViews) {
    m_views = std::make_unique<NkJsonViews>();
    m_rootViews = m_views.get();
  }
  return m_rootViews;
}

CMyJsonValue* CMyJsonValue::ValueArrItem(int i) {
  // The sign is tested before the cast, which would turn -1 into a huge index.
  if (!m_node->is_array() || i < 0 || static_cast<size_t>(i) >= m_node->size()) return nullptr;
  auto& arr = m_node->get_ref<JNode::array_t&>();
  return Views()->ValueView(&arr[static_cast<size_t>(i)]);
}

// The object view shares this value's own node, so items set through it change this value
// directly.
CMyJsonObj* CMyJsonValue::ValueObj() {
  if (!m_node->is_object()) return nullptr;
  return Views()->ObjView(m_node);
}

// Gets an item's content out for storing and settles its ownership: an owning item is emptied and
// deleted, so the caller must not use it again. NULL gives null. An item equal to this is copied,
// as deleting it would destroy the receiver in the middle of the call.
nlohmann::ordered_json CMyJsonValue::Take(CMyJsonValue* item) const {
  if (!item) return JNode();
  // A view belongs to its root (and may sit inside this very tree): copy it.
  if (!item->m_owned || item == this) return *item->m_node;
  JNode taken = std::move(*item->m_node);
  delete item;
  return taken;
}

// Joins arrays by one level: adding [1,2] to [0] gives [0,1,2], where PushArr gives [0,[1,2]].
// Anything else is appended as a single element.
bool CMyJsonValue::AddToArr(CMyJsonValue* item) {
  if (!item) return false;
  JNode v = Take(item);
  // Tested after Take, so an owning item is consumed even when the answer is false. PushArr and
  // InsertArr keep the same rule.
  if (!m_node->is_array()) return false;
  auto& arr = m_node->get_ref<JNode::array_t&>();
  if (v.is_array()) {
    // v is a separate tree by now, so appending to arr cannot disturb this loop even when an array
    // is added to itself.
    for (auto& element : v.get_ref<JNode::array_t&>()) arr.push_back(std::move(element));
  } else {
    arr.push_back(std::move(v));
  }
  return true;
}

bool CMyJsonValue::PushArr(CMyJsonValue* item) {
  if (!item) return false;
  JNode v = Take(item);
  if (!m_node->is_array()) return false;
  m_node->get_ref<JNode::array_t&>().push_back(std::move(v));
  return true;
}

bool CMyJsonValue::InsertArr(int index, CMyJsonValue* item) {
  if (!item) return false;
  JNode v = Take(item);
  if (!m_node->is_array() || index < 0) return false;
  auto& arr = m_node->get_ref<JNode::array_t&>();
  // An index past the end appends: 10 in an array of 3 becomes 3. A negative index was refused
  // above.
  size_t at = static_cast<size_t>(index) < arr.size() ? static_cast<size_t>(index) : arr.size();
  arr.insert(arr.begin() + static_cast<std::ptrdiff_t>(at), std::move(v));
  return true;
}

// Unlike InsertArr, an index outside the array is refused, not clamped. Later elements move down
// one place, so views on them must be fetched again.
bool CMyJsonValue::RemoveArr(int index) {
  if (!m_node->is_array() || index < 0 || static_cast<size_t>(index) >= m_node->size())
    return false;
  auto& arr = m_node->get_ref<JNode::array_t&>();
  arr.erase(arr.begin() + index);
  return true;
}

// A deep copy that the caller owns, even when made from a view. It starts without views of its
// own.
CMyJsonValue* CMyJsonValue::Clone() const {
  auto* v = new CMyJsonValue();
  *v->m_node = *m_node;
  return v;
}

// The flag is ignored; the text is the same for either value.
CNkString CMyJsonValue::CreateJson(bool) const {
  return CNkString::FromUtf8(WriteText(*m_node));
}

char* CMyJsonValue::CreateUTF8Json(bool) const {
  return nkjson::WriteJsonAnswer(*m_node);
}

void CMyJsonValue::AppendUTF8Json(std::string& out) const {
  NkWriteJson(*m_node, out);
}

// Gives direct access to the node. Changes that add, remove or replace nodes through it make
// earlier views of them stale, just as the methods here do.
nlohmann::ordered_json& CMyJsonValue::Json() {
  return *m_node;
}
const nlohmann::ordered_json& CMyJsonValue::Json() const {
  return *m_node;
}

// ---------------------------------------------------------------------------------------------
// CMyJsonObj

CMyJsonObj::CMyJsonObj()
    : m_node(new JNode(JNode::object())), m_rootViews(nullptr), m_owned(true) {}

// Borrows the node and store in the same way as a CMyJsonValue view.
CMyJsonObj::CMyJsonObj(ViewTag, nlohmann::ordered_json* node, NkJsonViews* views)
    : m_node(node), m_rootViews(views), m_owned(false) {}

CMyJsonObj::~CMyJsonObj() {
  if (m_owned) delete m_node;
}

NkJsonViews* CMyJsonObj::Views() {
  if (!m_rootViews) {
    m_views = std::make_unique<NkJsonViews>();
    m_rootViews = m_views.get();
  }
  return m_rootViews;
}

// Only an owning object can load; a view answers false and leaves its node and message untouched.
// NULL text counts as a failed load and empties the object.
bool CMyJsonObj::Load(const NkWChar* text) {
  if (!m_owned) return false;
  if (!text) {
    *m_node = JNode::object();
    m_errMsg = CNkString(u"text is NULL");
    return false;
  }
  std::string u8 = Utf8(text);
  return LoadUTF8(u8.data(), u8.size());
}

// Parses into a separate tree and replaces the content only once the outcome is known. A size of
// SIZE_MAX means the text is NUL-terminated and gets measured.
bool CMyJsonObj::LoadUTF8(const char* text, size_t bytes) {
  if (!m_owned) return false;
  std::string err;
  JNode tree;
  if (!text) {
    err = "text is NULL";
  } else if (NkParseJson(std::string_view(text, bytes == SIZE_MAX ? std::strlen(text) : bytes),
                         tree, err) &&
             !tree.is_object()) {
    err = "not an object";
  }
  // The error text alone decides the outcome, so NkParseJson has to fill it whenever it fails. A
  // failed load leaves an empty object, not the former content.
  if (!err.empty()) {
    *m_node = JNode::object();
    m_errMsg = CNkString::FromUtf8(err);
    return false;
  }
  *m_node = std::move(tree);
  // Cleared so that a message from an earlier failed load does not outlive a good one.
  m_errMsg = CNkString();
  return true;
}

const CNkString& CMyJsonObj::GetErrMsg() const {
  return m_errMsg;
}

CMyJsonValue* CMyJsonObj::Value(const NkWChar* key) {
  // The converted temporary lives until the end of the full expression, so its c_str() stays valid
  // throughout the inner call. The other wide-key overloads depend on this too.
  return key ? Value(Utf8(key).c_str()) : nullptr;
}

// Reads the key as a path and never creates anything; nullptr means an invalid path or no such
// node. A member holding null still answers a view.
CMyJsonValue* CMyJsonObj::Value(const char* u8key) {
  if (!u8key) return nullptr;
  JNode* node = FindPath(m_node, u8key);
  return node ? Views()->ValueView(node) : nullptr;
}

CMyJsonValue* CMyJsonObj::ValueEx(const NkWChar* key, bool literalKey) {
  return key ? ValueEx(Utf8(key).c_str(), literalKey) : nullptr;
}

// With literalKey the whole text is one member name, so "a\b" looks for a member of that name.
// This also reaches keys that no valid path can express, such as an empty one.
CMyJsonValue* CMyJsonObj::ValueEx(const char* u8key, bool literalKey) {
  if (!u8key) return nullptr;
  if (!literalKey) return Value(u8key);
  JNode* node = FindChild(m_node, u8key);
  return node ? Views()->ValueView(node) : nullptr;
}

bool CMyJsonObj::SetItem(const NkWChar* key, CMyJsonValue* value, bool flag1, bool flag2) {
  if (!key) {
    // The result is dropped on purpose: the call still consumes an owning value, so the caller's
    // duty is the same on success and failure.
    Take(value);
    return false;
  }
  return SetItem(Utf8(key).c_str(), value, flag1, flag2);
}

// The two flags are kept for the callers' sake and change nothing.
bool CMyJsonObj::SetItem(const char* u8key, CMyJsonValue* value, bool, bool) {
  // Taken before the tree changes, because value may be a view on a node that SetPath is about to
  // replace or move.
  JNode v = Take(value);
  return u8key && SetPath(m_node, u8key, std::move(v));
}

bool CMyJsonObj::AddItem(const NkWChar* key, CMyJsonValue* value) {
  if (!key) {
    Take(value);
    return false;
  }
  return AddItem(Utf8(key).c_str(), value);
}

// The key is literal, not a path: "a\b" makes one member of that name where SetItem would nest two
// levels. An existing member is replaced.
bool CMyJsonObj::AddItem(const char* u8key, CMyJsonValue* value) {
  JNode v = Take(value);
  if (!u8key || !m_node->is_object()) return false;
  SetMember(*m_node, u8key, std::move(v));
  return true;
}

bool CMyJsonObj::DelItem(const NkWChar* key) {
  return key && DelItem(Utf8(key).c_str());
}
bool CMyJsonObj::DelItem(const char* u8key) {
  return u8key && ErasePath(m_node, u8key);
}

bool CMyJsonObj::DelItemEx(const NkWChar* key, bool literalKey) {
  if (!key) return false;
  if (!literalKey) return DelItem(key);
  // Erases a direct member whose name is the whole key, backslashes included.
  return EraseMember(m_node, Utf8(key));
}

int CMyJsonObj::ValueCount() const {
  return m_node->is_object() ? static_cast<int>(m_node->size()) : 0;
}

// Addresses members by position in insertion order, for loops up to ValueCount(). Removing a
// member shifts the later positions down, so such a loop must not advance after a deletion.
CMyJsonValue* CMyJsonObj::Item(int i, CNkString* key) {
  if (!m_node->is_object() || i < 0 || static_cast<size_t>(i) >= m_node->size()) return nullptr;
  auto& member = m_node->get_ref<JNode::object_t&>().begin()[i];
  // The key is written only on success; pass NULL when it is not needed.
  if (key) *key = CNkString::FromUtf8(member.first);
  return Views()->ValueView(&member.second);
}

// Copies the tree only; the error message and the views stay behind.
CMyJsonObj* CMyJsonObj::Clone() const {
  auto* o = new CMyJsonObj();
  *o->m_node = *m_node;
  return o;
}

CNkString CMyJsonObj::CreateJson(bool) const {
  return CNkString::FromUtf8(WriteText(*m_node));
}
char* CMyJsonObj::CreateUTF8Json(bool) const {
  return nkjson::WriteJsonAnswer(*m_node);
}
void CMyJsonObj::AppendUTF8Json(std::string& out) const {
  NkWriteJson(*m_node, out);
}

// Like the other typed setters, this goes through SetPath: the key is a path, missing steps are
// created, and false means a NULL key, an invalid path or a node that is no object.
bool CMyJsonObj::SetInt(const NkWChar* key, int64_t v) {
  return key && SetPath(m_node, Utf8(key), JNode(v));
}
bool CMyJsonObj::SetInt(const char* u8key, int64_t v) {
  return u8key && SetPath(m_node, u8key, JNode(v));
}
bool CMyJsonObj::SetDouble(const NkWChar* key, double v) {
  return key && SetPath(m_node, Utf8(key), JNode(v));
}
bool CMyJsonObj::SetDouble(const char* u8key, double v) {
  return u8key && SetPath(m_node, u8key, JNode(v));
}
bool CMyJsonObj::SetFloat(const NkWChar* key, float v) {
  // Converted by way of decimal text, so a float set here is stored just like one passed to the
  // CMyJsonValue constructor.
  return key && SetPath(m_node, Utf8(key), JNode(FloatToDouble(v)));
}
bool CMyJsonObj::SetFloat(const char* u8key, float v) {
  return u8key && SetPath(m_node, u8key, JNode(FloatToDouble(v)));
}
bool CMyJsonObj::SetBool(const NkWChar* key, bool v) {
  return key && SetPath(m_node, Utf8(key), JNode(v));
}
bool CMyJsonObj::SetBool(const char* u8key, bool v) {
  return u8key && SetPath(m_node, u8key, JNode(v));
}
// A NULL text sets null, as a CMyJsonValue made from NULL text is null.
bool CMyJsonObj::SetString(const NkWChar* key, const NkWChar* s) {
  return key && SetPath(m_node, Utf8(key), s ? JNode(Utf8(s)) : JNode());
}
bool CMyJsonObj::SetString(const char* u8key, const NkWChar* s) {
  return u8key && SetPath(m_node, u8key, s ? JNode(Utf8(s)) : JNode());
}
// Takes text that is already UTF-8 and stores its bytes by length, so embedded NULs are kept.
bool CMyJsonObj::SetString(const char* u8key, std::string_view u8value) {
  return u8key && SetPath(m_node, u8key, JNode(std::string(u8value)));
}
// Keeps the member with a null value, whereas DelItem removes it.
bool CMyJsonObj::SetNull(const NkWChar* key) {
  return key && SetPath(m_node, Utf8(key), JNode());
}
bool CMyJsonObj::SetNull(const char* u8key) {
  return u8key && SetPath(m_node, u8key, JNode());
}

// Appends without looking for the key, which spares the linear scan when building large objects.
// The caller must know the key is new: a duplicate would be written out too, while lookups find
// only the first. The key is literal, and value is consumed even on failure.
bool CMyJsonObj::AppendNew(const char* u8LiteralKey, CMyJsonValue* value) {
  JNode v = Take(value);
  if (!u8LiteralKey || !m_node->is_object()) return false;
  m_node->get_ref<JNode::object_t&>().emplace_back(u8LiteralKey, std::move(v));
  return true;
}

nlohmann::ordered_json& CMyJsonObj::Json() {
  return *m_node;
}
const nlohmann::ordered_json& CMyJsonObj::Json() const {
  return *m_node;
}

// Replaces the whole content, also through a view, and leaves the error message alone. A tree that
// is no object is refused before anything moves, so both sides keep what they held.
bool CMyJsonObj::Adopt(nlohmann::ordered_json&& tree) {
  if (!tree.is_object()) return false;
  *m_node = std::move(tree);
  return true;
}

nlohmann::ordered_json CMyJsonObj::Take(CMyJsonValue* value) {
  if (!value) return JNode();
  if (!value->m_owned) return *value->m_node;  // a view belongs to its root: copy it
  // The content is moved out before the delete frees the emptied node along with its wrapper.
  JNode taken = std::move(*value->m_node);
  delete value;
  return taken;
}
