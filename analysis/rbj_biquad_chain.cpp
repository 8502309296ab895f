#include "analysis/rbj_biquad_chain.h"

#include "platform/avx2_vectors.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace RBJ::chain
{
namespace
{
using Pair = double __attribute__((vector_size(2 * sizeof(double))));
using Quad = double __attribute__((vector_size(4 * sizeof(double))));
using QuadMask = long long __attribute__((vector_size(4 * sizeof(long long))));

template <class Vector> struct VectorStage
{
  Vector b0, b1, b2, a1, a2, x1, x2, y1, y2;
};

// Vectors pass by reference: 32-byte ones by value would change the ABI with AVX.

// The cookbook's Direct Form I step in every lane: the newest output enters last.
template <class Vector>
[[gnu::always_inline]] inline void outputOf(const VectorStage<Vector>& t, const Vector& x,
                                            Vector& y)
{
  y = ((t.b0 * x + t.b1 * t.x1) + (t.b2 * t.x2 - t.a2 * t.y2)) - t.a1 * t.y1;
}

template <class Vector>
[[gnu::always_inline]] inline void advance(VectorStage<Vector>& t, const Vector& x, const Vector& y)
{
  t.x2 = t.x1;
  t.x1 = x;
  t.y2 = t.y1;
  t.y1 = y;
}

// A lane whose stage has no frame in this iteration keeps its history.
[[gnu::always_inline]] inline void advance(VectorStage<Quad>& t, const Quad& x, const Quad& y,
                                           const QuadMask& active)
{
  t.x2 = active ? t.x1 : t.x2;
  t.x1 = active ? x : t.x1;
  t.y2 = active ? t.y1 : t.y2;
  t.y1 = active ? y : t.y1;
}

template <int Count> void runPairsOf(Stages& stages, double* first, double* second, int frames)
{
  std::array<VectorStage<Pair>, Count> s;
  for (std::size_t k = 0; k < s.size(); ++k)
  {
    const Stage& g = stages[k];
    const History& h1 = g.firstHistory;
    const History& h2 = g.secondHistory;
    s[k] = {Pair{g.first.b0, g.second.b0},
            Pair{g.first.b1, g.second.b1},
            Pair{g.first.b2, g.second.b2},
            Pair{g.first.a1, g.second.a1},
            Pair{g.first.a2, g.second.a2},
            Pair{h1.x1, h2.x1},
            Pair{h1.x2, h2.x2},
            Pair{h1.y1, h2.y1},
            Pair{h1.y2, h2.y2}};
  }
  for (int i = 0; i < frames; ++i)
  {
    Pair x{first[i], second[i]};
#pragma GCC unroll 8
    for (std::size_t k = 0; k < s.size(); ++k)
    {
      Pair y;
      outputOf(s[k], x, y);
      advance(s[k], x, y);
      x = y;
    }
    first[i] = x[0];
    second[i] = x[1];
  }
  for (std::size_t k = 0; k < s.size(); ++k)
  {
    const VectorStage<Pair>& t = s[k];
    stages[k].firstHistory = {t.x1[0], t.x2[0], t.y1[0], t.y2[0]};
    stages[k].secondHistory = {t.x1[1], t.x2[1], t.y1[1], t.y2[1]};
  }
}

// Quad q holds stages 2q (lanes 0, 1) and 2q + 1 (lanes 2, 3). The upper stage works kSkew frames
// behind the lower one and takes the lower one's output from its history; the next quad's lower
// stage takes this quad's upper output of the same iteration. Stage s so works on frame
// i - lag(s) in iteration i. With a skew of one, the path from the lower lanes' output to the
// upper lanes' next one (a shuffle and four operations) would bound every iteration, being
// longer than the recursion itself; with two it has two iterations' time.
constexpr int kSkew = 2;

constexpr int lagOf(int stage)
{
  return kSkew * ((stage + 1) / 2);
}

template <int Count> struct QuadChain
{
  static constexpr int kQuads = (Count + 1) / 2;
  static constexpr int kLastLag = lagOf(Count - 1);

  std::array<VectorStage<Quad>, kQuads> quads;
};

// One iteration: frame i enters the first stage, frame i - kLastLag leaves the last. Masked, a
// lane whose stage has no frame to work on (at the start and end of the block) stays as it is.
template <int Count, bool Masked>
[[gnu::always_inline]] inline void iterate(QuadChain<Count>& chain, double* first, double* second,
                                           int frames, int i)
{
  using Chain = QuadChain<Count>;
  const bool entering = !Masked || i < frames;
  // The frame enters as the first quad's lower input, where later quads take an upper output.
  Quad feed{0.0, 0.0, entering ? first[i] : 0.0, entering ? second[i] : 0.0};
#pragma GCC unroll 4
  for (std::size_t q = 0; q < chain.quads.size(); ++q)
  {
    VectorStage<Quad>& t = chain.quads[q];
    const int lowerFrame = i - kSkew * static_cast<int>(q);
    const int upperFrame = lowerFrame - kSkew;
    // The lower stage's output of two iterations ago, or its last one once it has stopped.
    const bool lowerRanBefore = !Masked || lowerFrame - 1 < frames;
    const Quad behind = lowerRanBefore ? t.y2 : t.y1;
    const Quad x = __builtin_shufflevector(feed, behind, 2, 3, 4, 5);
    Quad y;
    outputOf(t, x, y);
    if constexpr (Masked)
    {
      const long long lower = lowerFrame >= 0 && lowerFrame < frames ? -1 : 0;
      const long long upper = upperFrame >= 0 && upperFrame < frames ? -1 : 0;
      advance(t, x, y, QuadMask{lower, lower, upper, upper});
    }
    else
      advance(t, x, y);
    feed = y;
  }
  const int leaving = i - Chain::kLastLag;
  if (Masked && (leaving < 0 || leaving >= frames))
    return;
  constexpr int lane = Count % 2 == 0 ? 2 : 0;
  first[leaving] = feed[lane];
  second[leaving] = feed[lane + 1];
}

template <int Count>
[[gnu::target("avx2")]] void runQuadsOf(Stages& stages, double* first, double* second, int frames)
{
  using Chain = QuadChain<Count>;
  Chain chain;
  // An odd count leaves the last quad's upper half idle: no filter, no history.
  const Stage idle{{0.0, 0.0, 0.0, 0.0, 0.0}, {0.0, 0.0, 0.0, 0.0, 0.0}, {}, {}};
  for (std::size_t q = 0; q < chain.quads.size(); ++q)
  {
    const Stage& l = stages[2 * q];
    const Stage& u = 2 * q + 1 < static_cast<std::size_t>(Count) ? stages[2 * q + 1] : idle;
    const History &l1 = l.firstHistory, &l2 = l.secondHistory;
    const History &u1 = u.firstHistory, &u2 = u.secondHistory;
    chain.quads[q] = {Quad{l.first.b0, l.second.b0, u.first.b0, u.second.b0},
                      Quad{l.first.b1, l.second.b1, u.first.b1, u.second.b1},
                      Quad{l.first.b2, l.second.b2, u.first.b2, u.second.b2},
                      Quad{l.first.a1, l.second.a1, u.first.a1, u.second.a1},
                      Quad{l.first.a2, l.second.a2, u.first.a2, u.second.a2},
                      Quad{l1.x1, l2.x1, u1.x1, u2.x1},
                      Quad{l1.x2, l2.x2, u1.x2, u2.x2},
                      Quad{l1.y1, l2.y1, u1.y1, u2.y1},
                      Quad{l1.y2, l2.y2, u1.y2, u2.y2}};
  }
  const int steady = std::max(frames, Chain::kLastLag);
  int i = 0;
  for (; i < Chain::kLastLag; ++i)
    iterate<Count, true>(chain, first, second, frames, i);
  for (; i < steady; ++i)
    iterate<Count, false>(chain, first, second, frames, i);
  for (; i < frames + Chain::kLastLag; ++i)
    iterate<Count, true>(chain, first, second, frames, i);
  for (std::size_t s = 0; s < static_cast<std::size_t>(Count); ++s)
  {
    const VectorStage<Quad>& t = chain.quads[s / 2];
    const std::size_t lane = 2 * (s % 2);
    stages[s].firstHistory = {t.x1[lane], t.x2[lane], t.y1[lane], t.y2[lane]};
    stages[s].secondHistory = {t.x1[lane + 1], t.x2[lane + 1], t.y1[lane + 1], t.y2[lane + 1]};
  }
}

template <int... Counts>
void runPairsOf(int count, Stages& stages, double* first, double* second, int frames,
                std::integer_sequence<int, Counts...>)
{
  ((count == Counts + 1 ? runPairsOf<Counts + 1>(stages, first, second, frames) : void()), ...);
}

template <int... Counts>
void runQuadsOf(int count, Stages& stages, double* first, double* second, int frames,
                std::integer_sequence<int, Counts...>)
{
  ((count == Counts + 1 ? runQuadsOf<Counts + 1>(stages, first, second, frames) : void()), ...);
}
} // namespace

void runPairs(Stages& stages, int count, double* first, double* second, int frames)
{
  runPairsOf(count, stages, first, second, frames, std::make_integer_sequence<int, kMaxStages>{});
}

bool quadsFit()
{
  return avx2VectorsFit();
}

void runQuads(Stages& stages, int count, double* first, double* second, int frames)
{
  runQuadsOf(count, stages, first, second, frames, std::make_integer_sequence<int, kMaxStages>{});
}

void run(Stages& stages, int count, double* first, double* second, int frames)
{
  (quadsFit() ? runQuads : runPairs)(stages, count, first, second, frames);
}
} // namespace RBJ::chain
