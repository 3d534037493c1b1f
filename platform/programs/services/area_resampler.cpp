// Area-average downscaling, one source row at a time.
#include <algorithm>
#include <cmath>

#include "AreaResampler.h"

namespace nkthumb {

// The shorter side is rounded to the nearest pixel: 4000 x 3000 with longest 100 gives 100 and
// (3000 * 100 + 2000) / 4000 = 75. A 4000 x 10 strip would give 0 and is raised to 1. The product
// is 64-bit so that it cannot overflow; the source must not be 0 x 0, as big is the divisor.
Size FitWithin(Size source, uint32_t longest) {
  const uint32_t big = std::max(source.width, source.height);
  const uint32_t side = std::min(longest, big);
  const auto other = [&](uint32_t small) {
    const uint64_t v = (uint64_t{small} * side + big / 2) / big;
    return static_cast<uint32_t>(std::max<uint64_t>(1, v));
  };
  if (source.width >= source.height) return {side, other(source.height)};
  return {other(source.width), side};
}

AreaResampler::AreaResampler(Size source, Size target)
    : m_source(source),
      m_target(target),
      m_sx(static_cast<double>(target.width) / source.width),
      m_sy(static_cast<double>(target.height) / source.height),
      m_accumulated(size_t{target.width} * target.height * 3, 0.0f),
      m_row(size_t{target.width} * 3, 0.0f) {
  // The column spans are the same for every row, so they are worked out once here.
  m_columns.reserve(source.width);
  for (uint32_t x = 0; x < source.width; ++x) m_columns.push_back(SpanOf(x, m_sx, target.width));
}

// Splits one source pixel between the target pixels it covers; with a scale of at most 1 these are
// never more than two. At scale 0.4, index 2 runs from 0.8 to 1.2 and gives 0.2 to target 0 and
// 0.2 to target 1.
AreaResampler::Span AreaResampler::SpanOf(uint32_t index, double scale, uint32_t limit) const {
  const double from = index * scale, to = (index + 1) * scale;
  uint32_t first = static_cast<uint32_t>(from);
  // Rounding can push the far edge onto limit, so the index is held inside the target.
  if (first >= limit) first = limit - 1;
  const double edge = first + 1.0;
  if (to <= edge || first + 1 >= limit)
    return {first, static_cast<float>(std::min(to, edge) - from), 0.0f};
  return {first, static_cast<float>(edge - from), static_cast<float>(to - edge)};
}

void AreaResampler::AddRow(const uint8_t* rgb) {
  if (m_nextRow >= m_source.height) return;
  std::fill(m_row.begin(), m_row.end(), 0.0f);
  for (uint32_t x = 0; x < m_source.width; ++x) {
    const Span& s = m_columns[x];
    float* a = &m_row[size_t{s.first} * 3];
    for (int c = 0; c < 3; ++c) a[c] += rgb[x * 3 + c] * s.weightFirst;
    // The last target column always has a second weight of 0, so this test also keeps the write
    // inside m_row.
    if (s.weightSecond > 0.0f)
      for (int c = 0; c < 3; ++c) a[3 + c] += rgb[x * 3 + c] * s.weightSecond;
  }
  const Span v = SpanOf(m_nextRow++, m_sy, m_target.height);
  const size_t rowFloats = size_t{m_target.width} * 3;
  float* first = &m_accumulated[v.first * rowFloats];
  for (size_t i = 0; i < rowFloats; ++i) first[i] += m_row[i] * v.weightFirst;
  if (v.weightSecond > 0.0f) {
    float* second = first + rowFloats;
    for (size_t i = 0; i < rowFloats; ++i) second[i] += m_row[i] * v.weightSecond;
  }
}

// The weights that reach a target pixel add up to about 1, so the sums are already averages and
// need only rounding; the clamp absorbs float error.
std::vector<uint8_t> AreaResampler::Pixels() const {
  std::vector<uint8_t> out(m_accumulated.size());
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<uint8_t>(std::clamp(std::lround(m_accumulated[i]), 0L, 255L));
  return out;
}

}  // namespace nkthumb
