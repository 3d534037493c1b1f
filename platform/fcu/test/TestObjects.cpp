// Objects, descriptors and handles as the host sees them: kind tests over a small descriptor
// tree, reference counts (also from several threads), error status, and the handle exports on
// every kind of value a host can pass.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "nkfcu/NkErrorUtils.h"
#include "nkfcu/NkExports.h"
#include "nkfcu/NkObject.h"
#include "nkfcu/NkRef.h"
#include "nkfcu/testkit/Handles.h"
#include "nkfcu/testkit/TempFolder.h"
#include "nkos/NkOs.h"

namespace {

class HandleBase : public CNkObject {
  NK_DECLARE_CLASS(HandleBase)
};
class TilesetHandle : public HandleBase {
  NK_DECLARE_CLASS(TilesetHandle)
};
class Unrelated : public CNkObject {
  NK_DECLARE_CLASS(Unrelated)
};
NK_IMPLEMENT_CLASS(HandleBase, CNkObject)
NK_IMPLEMENT_CLASS(TilesetHandle, HandleBase)
NK_IMPLEMENT_CLASS(Unrelated, CNkObject)

// An owner that watches its count fall, as the core's connection pool does.
class Watched : public CNkObject {
  NK_DECLARE_CLASS(Watched)
 public:
  explicit Watched(std::atomic<int>* releases) : m_releases(releases) {}
  int32_t Release() override {
    m_releases->fetch_add(1);
    return CNkObject::Release();
  }

 private:
  std::atomic<int>* m_releases;
};
NK_IMPLEMENT_CLASS(Watched, CNkObject)

// An object whose last release looks back at the holder that held it, as an object that tells
// its owner it went would.
class LooksBack : public CNkObject {
  NK_DECLARE_CLASS(LooksBack)
 public:
  explicit LooksBack(CNkRef<LooksBack>* holder, LooksBack** seen)
      : m_holder(holder), m_seen(seen) {}

 protected:
  ~LooksBack() override { *m_seen = m_holder->get(); }

 private:
  CNkRef<LooksBack>* m_holder;
  LooksBack** m_seen;
};
NK_IMPLEMENT_CLASS(LooksBack, CNkObject)

uint64_t H(CNkObject* o) {
  return reinterpret_cast<uint64_t>(o);
}

std::u16string TakeText(NkWChar* p) {
  EXPECT_NE(p, nullptr);
  if (!p) return u"<NULL>";
  std::u16string s(p);
  nkFreeMem(p);
  return s;
}

}  // namespace

TEST(Objects, KindTestsWalkTheDescriptorChain) {
  nktest::LiveObjectCheck live;
  CNkObject* t = new TilesetHandle;
  CNkObject* u = new Unrelated;
  CNkObject* plain = new CNkObject;
  struct Row {
    const char* what;
    CNkObject* obj;
    const CNkObjClass* cls;
    bool kind;
  };
  const Row rows[] = {
      {"tileset is a tileset", t, &TilesetHandle::m_class, true},
      {"tileset is a handle", t, &HandleBase::m_class, true},
      {"tileset is an object", t, &CNkObject::m_class, true},
      {"tileset is not unrelated", t, &Unrelated::m_class, false},
      {"unrelated is not a handle", u, &HandleBase::m_class, false},
      {"plain object is only an object", plain, &HandleBase::m_class, false},
      {"plain object is an object", plain, &CNkObject::m_class, true},
      {"no class", t, nullptr, false},
  };
  for (const auto& r : rows) EXPECT_EQ(r.obj->IsKindOf(r.cls), r.kind) << r.what;
  EXPECT_EQ(nk_cast<HandleBase>(t), t);
  EXPECT_EQ(nk_cast<TilesetHandle>(u), nullptr);
  EXPECT_EQ(nk_cast<TilesetHandle>(static_cast<CNkObject*>(nullptr)), nullptr);
  EXPECT_EQ(std::u16string(t->GetThisClass()->GetName()), u"TilesetHandle");
  EXPECT_EQ(t->GetThisClass()->GetBase(), &HandleBase::m_class);
  EXPECT_EQ(CNkObject::m_class.GetBase(), nullptr);
  EXPECT_EQ(std::u16string(CNkObject::m_class.GetName()), u"CNkObject");
  t->Release();
  u->Release();
  plain->Release();
}

TEST(Objects, ReferenceCountsAndErrorStatus) {
  nktest::LiveObjectCheck live;
  auto* o = new CNkObject;
  EXPECT_EQ(o->GetRefCount(), 1);
  EXPECT_EQ(o->AddRef(), 2);
  EXPECT_EQ(o->Release(), 1);
  EXPECT_EQ(o->GetErrorCode(), 0);
  EXPECT_EQ(std::u16string(o->GetErrorMsg()), u"");
  o->SetErrorMsg(u"无效的token");
  EXPECT_EQ(o->GetErrorCode(), 0) << "a message alone keeps the code";
  o->SetError(16, nullptr);
  EXPECT_EQ(o->GetErrorCode(), 16);
  EXPECT_EQ(std::u16string(o->GetErrorMsg()), u"");
  o->SetError(5, u"bad");
  o->SetErrorMsg(u"worse");
  EXPECT_EQ(o->GetErrorCode(), 5);
  EXPECT_EQ(std::u16string(o->GetErrorMsg()), u"worse");
  o->ClearError();
  EXPECT_EQ(o->GetErrorCode(), 0);
  EXPECT_EQ(std::u16string(o->GetErrorMsg()), u"");
  EXPECT_EQ(o->Release(), 0);
}

TEST(References, OneHolderTakesSharesAndHandsOn) {
  std::atomic<int> releases{0};
  auto* obj = new Watched(&releases);  // count 1: the holder takes it over
  {
    CNkRef<Watched> held = NkTake(obj);
    Watched* shared = held.share();
    EXPECT_EQ(obj->GetRefCount(), 2);
    CNkRef<Watched> moved(std::move(held));
    EXPECT_FALSE(held);
    EXPECT_EQ(moved.get(), obj);
    moved = CNkRef<Watched>(shared);  // the same object again: one reference goes, one stays
    EXPECT_EQ(obj->GetRefCount(), 1);
    EXPECT_EQ(releases.load(), 1);
    Watched* handedOn = moved.release();
    EXPECT_FALSE(moved);
    CNkRef<Watched> out;
    *out.out() = handedOn;  // an out-parameter that hands a reference over
    EXPECT_EQ(out.get(), obj);
  }
  EXPECT_EQ(releases.load(), 2);
  EXPECT_EQ(NkAddRef<CNkObject>(nullptr), nullptr);
}

// The slot is cleared, or already holds its new object, before the old one is released, so a
// release that reaches the holder again never finds the object it is deleting.
TEST(References, ReleasedAfterTheSlotMoves) {
  LooksBack* seen = reinterpret_cast<LooksBack*>(1);
  CNkRef<LooksBack> holder;
  holder.reset(new LooksBack(&holder, &seen));
  auto* next = new LooksBack(&holder, &seen);
  holder.reset(next);
  EXPECT_EQ(seen, next);
  holder.reset();
  EXPECT_EQ(seen, nullptr);

  holder.reset(new LooksBack(&holder, &seen));
  seen = reinterpret_cast<LooksBack*>(1);
  LooksBack* slot = holder.release();
  NkReleaseRef(slot);
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(seen, nullptr);  // this holder had already let go
}

TEST(Objects, CountsStayExactAcrossThreads) {
  nktest::LiveObjectCheck live;
  std::atomic<int> releases{0};
  auto* o = new Watched(&releases);
  constexpr int kThreads = 8, kRounds = 20000;
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([o] {
      for (int k = 0; k < kRounds; ++k) {
        o->AddRef();
        o->Release();
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(o->GetRefCount(), 1);
  EXPECT_EQ(releases.load(), kThreads * kRounds);
  o->Release();
}

TEST(Handles, CloseHandleOnEveryKindOfValue) {
  nktest::LiveObjectCheck live;
  // Values that are no object are ignored (and must not crash).
  alignas(16) unsigned char zeros[64] = {};
  for (uint64_t v : {uint64_t{0}, ~uint64_t{0}, reinterpret_cast<uint64_t>(zeros),
                     reinterpret_cast<uint64_t>(zeros + 1)}) {
    SCOPED_TRACE(v);
    nkCloseHandle(v);
    EXPECT_EQ(nkGetErrorW(v), nullptr);
    EXPECT_EQ(nkGetErrorCode(v), -1);
    EXPECT_FALSE(NkIsLiveObject(reinterpret_cast<void*>(v)));
  }
  nkCloseHandle(static_cast<CNkObject*>(nullptr));
  nkFreeMem(nullptr);

  // An error handle made from a plain object, as the tile-body builders make them.
  auto* err = new CNkObject;
  err->SetError(16, u"模型数据错误");
  EXPECT_TRUE(nktest::IsErrorHandle(H(err), 16, u"模型"));
  EXPECT_EQ(nkGetErrorCode(H(err)), 16);
  EXPECT_EQ(TakeText(nkGetErrorW(H(err))), u"模型数据错误");
  EXPECT_EQ(nktest::InspectHandle(H(err)).refs, 1) << "reading a handle does not close it";
  nkCloseHandle(H(err));

  // The MIME object: a plain object with a message and code 0.
  auto* mime = new CNkObject;
  mime->SetErrorMsg(u"model/gltf-binary");
  EXPECT_EQ(nkGetErrorCode(H(mime)), 0);
  EXPECT_EQ(TakeText(nkGetErrorW(H(mime))), u"model/gltf-binary");
  nkCloseHandle(mime);

  // Without any text the copy is an empty text, not NULL.
  auto* bare = new CNkObject;
  EXPECT_EQ(TakeText(nkGetErrorW(H(bare))), u"");
  nkCloseHandle(H(bare));

  // nkCloseHandle releases one reference through the virtual Release.
  std::atomic<int> releases{0};
  auto* w = new Watched(&releases);
  w->AddRef();
  nkCloseHandle(H(w));
  EXPECT_EQ(releases.load(), 1);
  EXPECT_EQ(w->GetRefCount(), 1);
  { nktest::HandleGuard guard(w); }
  EXPECT_EQ(releases.load(), 2);
}

TEST(Handles, AnswerBuffersComeFromOneAllocator) {
  char* a = NkAnswerDup(std::string_view("ab\0c", 4));
  EXPECT_EQ(std::string(a, 5), std::string("ab\0c\0", 5)) << "bytes kept, NUL added";
  nkFreeMem(a);
  NkWChar* w = NkAnswerDupW(u"中文");
  EXPECT_EQ(std::u16string(w), u"中文");
  nkFreeMem(w);
  void* p = NkAnswerAlloc(0);
  EXPECT_NE(p, nullptr) << "a zero-byte answer is still a block the host can free";
  nkFreeMem(p);
}

TEST(Handles, ClosingAValueThatIsNoObjectLeavesADebugLine) {
  nktest::TempFolder folder;
  const std::string log = (folder / "debug.log").string();
  nkos::SetDebugSink(log);
  alignas(16) unsigned char zeros[64] = {};
  nkCloseHandle(reinterpret_cast<uint64_t>(zeros));
  nkCloseHandle(uint64_t{0});  // the host's "no handle": nothing to say
  nkCloseHandle(~uint64_t{0});
  nkos::SetDebugSink("");
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  const std::string lines = text.str();
  size_t first = lines.find("is no live object");
  EXPECT_NE(first, std::string::npos) << lines;
  EXPECT_EQ(lines.find("is no live object", first + 1), std::string::npos)
      << "only the stray value is reported:\n"
      << lines;
}

TEST(Handles, PlainObjectWithAnErrorIsAnErrorHandle) {
  nktest::LiveObjectCheck live;
  auto* plain = new CNkObject;
  plain->SetError(5, u"JSON格式错误");
  nktest::HandleGuard made(NkErrorUtils::CreateError(5, u"JSON格式错误"));
  nktest::HandleGuard built(plain);
  for (uint64_t h : {made.Get(), built.Get()}) {
    EXPECT_EQ(nkGetErrorCode(h), 5);
    EXPECT_EQ(TakeText(nkGetErrorW(h)), u"JSON格式错误");
  }
  char* a = NkErrorUtils::CreateErrorUTF8JsonByHandle(made.Get());
  char* b = NkErrorUtils::CreateErrorUTF8JsonByHandle(built.Get());
  ASSERT_TRUE(a && b);
  EXPECT_STREQ(a, b);
  nkFreeMem(a);
  nkFreeMem(b);
}
