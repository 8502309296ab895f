#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <iterator>

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include "host/hosting/hosted_instance.h"
#include "host/hosting/plugin_module.h"
#include "tests/plugin/vst3_test_block.h"

// A host that asks the plug-in which process-context fields it needs may leave every other
// field unset. Here those fields lie on a page that cannot be read, so a block that reads one
// stops the test.

namespace
{

PluginModule& Module()
{
  static PluginModule module(STAVEMARK_VST3_MODULE);
  return module;
}

// Each field of the process context in the order it is laid out, with the requirement that
// has a host fill it; the state word carries the transport, and the sample rate and the
// project time in samples are always given.
struct ContextField
{
  const char* name;
  std::size_t offset;
  std::uint32_t need;  // 0: always given
};
constexpr ContextField kFields[] = {
    {"state", offsetof(v3_process_context, state), V3_PROCESS_CTX_NEED_TRANSPORT_STATE},
    {"sample rate", offsetof(v3_process_context, sample_rate), 0},
    {"project time in samples", offsetof(v3_process_context, project_time_in_samples), 0},
    {"system time", offsetof(v3_process_context, system_time_ns), V3_PROCESS_CTX_NEED_SYSTEM_TIME},
    {"continuous time", offsetof(v3_process_context, continuous_time_in_samples),
     V3_PROCESS_CTX_NEED_CONTINUOUS_TIME},
    {"project time in quarters", offsetof(v3_process_context, project_time_quarters),
     V3_PROCESS_CTX_NEED_PROJECT_TIME},
    {"bar position", offsetof(v3_process_context, bar_position_quarters),
     V3_PROCESS_CTX_NEED_BAR_POSITION},
    {"cycle start", offsetof(v3_process_context, cycle_start_quarters), V3_PROCESS_CTX_NEED_CYCLE},
    {"cycle end", offsetof(v3_process_context, cycle_end_quarters), V3_PROCESS_CTX_NEED_CYCLE},
    {"tempo", offsetof(v3_process_context, bpm), V3_PROCESS_CTX_NEED_TEMPO},
    {"time signature", offsetof(v3_process_context, time_sig_numerator),
     V3_PROCESS_CTX_NEED_TIME_SIG},
    {"chord", offsetof(v3_process_context, chord), V3_PROCESS_CTX_NEED_CHORD},
    {"frame rate offset", offsetof(v3_process_context, smpte_offset_subframes),
     V3_PROCESS_CTX_NEED_FRAME_RATE},
    {"frame rate", offsetof(v3_process_context, frame_rate), V3_PROCESS_CTX_NEED_FRAME_RATE},
    {"samples to the next clock", offsetof(v3_process_context, samples_to_next_clock),
     V3_PROCESS_CTX_NEED_NEXT_CLOCK},
};

extern "C" void ReportUnaskedRead(int)
{
  constexpr char kLine[] =
      "\nA block read a process-context field that the plug-in's requirements do not name.\n";
  [[maybe_unused]] const auto written = write(STDERR_FILENO, kLine, sizeof(kLine) - 1);
  _exit(1);
}

// Two pages: the context ends the first where its first unasked field begins the second,
// which cannot be read.
class GuardedContext
{
public:
  explicit GuardedContext(std::size_t unreadableFrom)
  {
    mPage = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* pages = mmap(nullptr, 2 * mPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                       -1, 0);
    if (pages == MAP_FAILED)
      return;
    mPages = static_cast<char*>(pages);
    mContext = reinterpret_cast<v3_process_context*>(mPages + mPage - unreadableFrom);
    std::memset(mContext, 0, unreadableFrom);
    mprotect(mPages + mPage, mPage, PROT_NONE);
  }
  ~GuardedContext()
  {
    if (mPages)
      munmap(mPages, 2 * mPage);
  }
  GuardedContext(const GuardedContext&) = delete;
  GuardedContext& operator=(const GuardedContext&) = delete;

  v3_process_context* get() const { return mContext; }

private:
  std::size_t mPage = 0;
  char* mPages = nullptr;
  v3_process_context* mContext = nullptr;
};

} // namespace

TEST(Vst3ProcessContext, BlocksReadOnlyTheFieldsTheRequirementsName)
{
  auto instance = Module().createInstance();
  const auto requirements = instance->processor().Query<v3_process_context_requirements>(
      v3_process_context_requirements_iid);
  ASSERT_TRUE(requirements);
  const std::uint32_t named = requirements->get_process_context_requirements(requirements.get());

  // Every field from the first one the host need not fill lies on the unreadable page; a
  // named field past that point would need another layout of this test.
  const auto isGiven = [named](const ContextField& f) { return f.need == 0 || (named & f.need); };
  const auto firstUnasked =
      std::find_if(std::begin(kFields), std::end(kFields), [&](const ContextField& f) {
        return !isGiven(f);
      });
  ASSERT_NE(firstUnasked, std::end(kFields)) << "the plug-in names every field";
  for (auto field = firstUnasked; field != std::end(kFields); ++field)
    ASSERT_FALSE(named & field->need) << field->name << " lies past a field the host may leave";

  GuardedContext context(firstUnasked->offset);
  ASSERT_TRUE(context.get());
  ASSERT_TRUE(instance->setupProcessing(48000.0, 512, 2));
  Block<float> block(512);
  block.data.ctx = context.get();
  const auto previous = std::signal(SIGSEGV, ReportUnaskedRead);
  for (const std::uint32_t state : {std::uint32_t{V3_PROCESS_CTX_PLAYING}, std::uint32_t{0}})
  {
    context.get()->state = state;
    for (int i = 0; i < 20; ++i)
      ASSERT_EQ(instance->process(block.data), vst3::kResultOk);
  }
  std::signal(SIGSEGV, previous);
  // The state the host gave was read: twenty blocks played, twenty stopped.
  EXPECT_DOUBLE_EQ(instance->status().at("playback").get<double>(), 20 * 512 / 48000.0);
}
