// One clip call on a depot folder: the folder depot/folder/pathclip, its clips.json, and the lock
// shared with the plans of the folder. clips.json is the client's document:
// {"pathclips":[{"id","name","bodyDuration","clipItems":[{"itemId","itemName","mapDuration",
// "duration","isCustom","cameraPoints":[...]}]}]}; members not named here are kept, never read.
#pragma once
#include <cstdint>
#include <string>

#include "answers/Answers.h"
#include "plans/CRpcLock.h"

namespace nkworkspace {

class CRoamPathClipManager {
 public:
  CRoamPathClipManager(std::u16string depot, std::u16string folder)
      : m_lock(depot, folder), m_depot(std::move(depot)), m_folder(std::move(folder)) {}
  // Error 2 for an unknown depot; the folder and its "pathclip" made; the lock taken.
  MaybeFailure Open();
  bool GetClipList(Json& answer);
  bool GetClip(int32_t id, Json& answer);
  bool SaveClips(const char* clips, Json& answer);
  bool LoadClips(Json& answer);

 private:
  CRpcLock m_lock;
  std::u16string m_depot, m_folder;
  std::u16string m_folderPath;  // depot path + folder + "/pathclip"
  std::u16string m_clipsPath;   // m_folderPath + "/clips.json"
};

// The items of one clip (object elements of its "clipItems") appended to items.
void ReadClipItems(const Json& clipItems, Json& items);
// A stored 32-bit number cut toward zero: 0 when missing or not a number, nullopt when outside
// the 32-bit range (such an id matches no request).
std::optional<int32_t> ClipInt(const Json& object, const char* key);

}  // namespace nkworkspace
