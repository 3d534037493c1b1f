// The JSON members a direct glTF 2.0 body ends with: the extensions (the RTC centre, the
// techniques of the material document, the coordinate system), the document's arrays, the asset
// and the extension lists. For one kept material step they differ between tiles only by the RTC
// centre's numbers, the body positions of the views the document names, whether Draco
// compressed and the coordinate system; so their text is kept with the step as a template with
// those numbers left out, and each tile writes its own into it.
#pragma once
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "gltf2/PrepareGltf2.h"

namespace nktiles::direct {

// The settings a template is kept for.
struct TailKey {
  bool hasRtc = false, compressed = false;
  double cs[6] = {};
};

class BodyTails {
 public:
  // Appends the kept text of key with this tile's numbers; false when none is kept (or the
  // document's views resolve otherwise than when it was kept).
  bool Append(const TailKey& key, const double rtc[3], const ViewIndexOf& views,
              std::string& out) const;
  // Writes the members through write, whose view lookups go through the views it is handed,
  // appends them to out and keeps their template for key.
  using Writer = std::function<void(const ViewIndexOf& views, std::string& text)>;
  void WriteAndKeep(const TailKey& key, const double rtc[3], const ViewIndexOf& views,
                    const Writer& write, std::string& out);

 private:
  struct Slot {
    std::string view;  // empty: the RTC centre
    int index = -1;    // the view's index when kept (-1: the document's name stayed)
  };
  struct Template {
    TailKey key;
    std::vector<Slot> slots;          // the views looked up, in order of lookup
    std::vector<std::string> pieces;  // text around the numbers, one more than numbered
    std::vector<size_t> numbered;     // by gap: its slot
  };
  const Template* Find(const TailKey& key) const;
  static bool Fill(const Template& t, const double rtc[3], const ViewIndexOf& views,
                   std::string& out);

  mutable std::mutex m_mutex;
  std::vector<Template> m_templates;
};

// The centre as the JSON layer writes the array [x,y,z].
void AppendCentre(const double rtc[3], std::string& out);

}  // namespace nktiles::direct
