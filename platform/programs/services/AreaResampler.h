// Area-average downscaling fed one RGB row at a time, so a large picture never needs a whole
// decoded copy: each source pixel adds its colour weighted by the part of a target pixel it
// covers. Never enlarges.
#pragma once
#include <cstdint>
#include <vector>

namespace nkthumb {

struct Size {
  uint32_t width = 0, height = 0;
};

// The longest side becomes min(longest, the source's), the other keeps the aspect (at least 1).
Size FitWithin(Size source, uint32_t longest);

class AreaResampler {
 public:
  AreaResampler(Size source, Size target);
  // One source row of source.width RGB pixels, rows in order from the top.
  void AddRow(const uint8_t* rgb);
  // target.width * target.height RGB pixels, once every row was added.
  std::vector<uint8_t> Pixels() const;
  Size Target() const { return m_target; }

 private:
  struct Span {
    uint32_t first;
    float weightFirst, weightSecond;  // the second goes to first + 1
  };
  Span SpanOf(uint32_t index, double scale, uint32_t limit) const;

  Size m_source, m_target;
  double m_sx, m_sy;
  std::vector<Span> m_columns;
  std::vector<float> m_accumulated;  // target rows of RGB sums
  std::vector<float> m_row;          // the current source row, downscaled across
  uint32_t m_nextRow = 0;
};

}  // namespace nkthumb
