/*
 * Tests how messages from the page are dispatched: parameter edits and gestures go to the host's
 * component handler, SAMFUI data to OnMessage, space key events to the root owner window, context
 * menus at page points scaled by the pixel ratio, and MIDI bytes to the plug-in. Numeric fields of
 * the wrong type or beyond int are dropped, and handles sent as page data do not replace the
 * host's.
 */
#include "editor_fixture.h"
#include "platform/base64.h"

#include <string>

namespace
{

// A "SAMFUI" message carrying payload under msgTag.
std::string PageMessage(const std::string& msgTag, const std::string& payload)
{
  // msgTag is inserted as raw JSON text while the payload is base64-encoded into data.
  return R"({"msg":"SAMFUI","msgTag":)" + msgTag + R"(,"ctrlTag":-1,"data":")" +
         iplug::Base64Encode(payload.data(), payload.size()) + "\"}";
}

// Records what the page messages deliver to the plug-in's message handler.
class DeliveryProbe final : public BrimelStavemark
{
public:
  DeliveryProbe() : BrimelStavemark(iplug::InstanceInfo{}) {}
  // Copies exactly dataSize bytes, so a trailing NUL from the dispatcher shows in the recorded
  // string.
  bool OnMessage(int msgTag, int ctrlTag, int dataSize, const void* data) override
  {
    const auto* bytes = static_cast<const char*>(data);
    deliveries.push_back({msgTag, ctrlTag, std::string(bytes, bytes + dataSize)});
    return true;
  }
  struct Delivery
  {
    int msgTag;
    int ctrlTag;
    std::string bytes;
    bool operator==(const Delivery&) const = default;
  };
  std::vector<Delivery> deliveries;
};

} // namespace

using Dispatcher = EditorTest;

TEST_F(Dispatcher, ParameterValueAndGestureReachTheHost)
{
  Open();
  Send(R"({"msg":"BPCFUI","paramIdx":0})");
  Send(R"({"msg":"SPVFUI","paramIdx":0,"value":0.5})");
  Send(R"({"msg":"EPCFUI","paramIdx":0})");
  // 1.5 lies outside the normalized range, so no second performEdit is made and the value stays
  // 0.5.
  Send(R"({"msg":"SPVFUI","paramIdx":0,"value":1.5})"); // refused by validation
  const double expected = plug().GetNormalized(kOutputGain);
  EXPECT_NEAR(expected, 0.5, 1e-9);
  EXPECT_EQ(host.calls,
            (std::vector<FakeHost::Call>{
                {"beginEdit", 0, 0.0}, {"performEdit", 0, expected}, {"endEdit", 0, 0.0}}));
}

TEST(DispatcherDelivery, ArbitraryMessagesKeepTheFrameworkBufferRule)
{
  ScopedDataHome home;
  GetGroupRegistry().stop();
  DeliveryProbe probe;
  const std::string snapshot = R"({"action":"request-snapshot"})"; // 29 bytes
  // The exact snapshot arrives with one NUL appended, 30 bytes, but with a trailing space as sent;
  // no data delivers nothing and empty data zero bytes; a 1e300 or string msgTag is dropped, while
  // true and 2.9 become 1 and 2 and e30= yields {} and a NUL.
  const struct
  {
    std::string message;
    std::vector<DeliveryProbe::Delivery> expected;
  } cases[] = {
      {PageMessage("-910", snapshot), {{-910, -1, snapshot + std::string(1, '\0')}}},
      {PageMessage("-910", snapshot + " "), {{-910, -1, snapshot + " "}}},
      {R"({"msg":"SAMFUI","msgTag":-910,"ctrlTag":-1})", {}},
      {R"({"msg":"SAMFUI","msgTag":-910,"ctrlTag":-1,"data":""})", {{-910, -1, ""}}},
      {R"({"msg":"SAMFUI","msgTag":1e300,"ctrlTag":-1,"data":"e30="})", {}},
      {R"({"msg":"SAMFUI","msgTag":true,"ctrlTag":2.9,"data":"e30="})",
       {{1, 2, std::string("{}\0", 3)}}},
      {R"({"msg":"SAMFUI","msgTag":"1","ctrlTag":-1,"data":"e30="})", {}},
      {PageMessage("1448301619", std::string(16, '\x41')), {}}, // the old handles tag
  };
  for (const auto& c : cases)
  {
    probe.deliveries.clear();
    probe.OnMessageFromWebView(c.message.c_str());
    // Each case starts from cleared deliveries, so a dropped message must leave the list empty.
    EXPECT_EQ(probe.deliveries, c.expected) << c.message;
  }
}

TEST_F(Dispatcher, SpaceIsPostedToTheRootOwnerAndOtherKeysAreNot)
{
  Open();
  const std::string key = R"({"msg":"SKPFUI","utf8":" ","C":false,"A":false,)";
  Send(key + R"("keyCode":32,"S":false,"isUp":false})");
  Send(key + R"("keyCode":32,"S":false,"isUp":true})");
  Send(key + R"("keyCode":32,"S":0,"isUp":false})"); // "S" is no boolean: dropped
  Send(key + R"("keyCode":65,"S":false,"isUp":false})");
  Send(key + R"("keyCode":1e300,"S":false,"isUp":false})");
  // S given as 0, key 65 and a keyCode beyond int post nothing, so only the two space events
  // arrive and none reach the window itself.
  ASSERT_EQ(rootOwner.posted.size(), 2u);
  EXPECT_EQ(rootOwner.posted[0].message, kWMKeyDown);
  EXPECT_EQ(rootOwner.posted[0].wParam, 32u);
  // 0x00390001 carries repeat count 1 in the low word and 0x39 in bits 16 to 23; key up sets bits
  // 30 and 31, giving 0xC0390001.
  EXPECT_EQ(rootOwner.posted[0].lParam, 0x00390001);
  EXPECT_EQ(rootOwner.posted[1].message, kWMKeyUp);
  EXPECT_EQ(static_cast<std::uint32_t>(rootOwner.posted[1].lParam), 0xC0390001u);
  EXPECT_TRUE(window.posted.empty());
}

TEST_F(Dispatcher, KeyCodesAreConvertedLikeTheFramework)
{
  // Codes in the passing ranges keep their value, 96 to 105 map to 48 to 57, and 91, 124 and
  // negatives give 0.
  const std::pair<int, int> cases[] = {{8, 8},     {13, 13}, {32, 32}, {40, 40}, {46, 46},
                                       {57, 57},   {65, 65}, {90, 90}, {96, 48}, {105, 57},
                                       {123, 123}, {124, 0}, {91, 0},  {-5, 0}};
  for (const auto& [pageCode, virtualKey] : cases)
    EXPECT_EQ(iplug::VirtualKeyFromPageKeyCode(pageCode), virtualKey) << pageCode;
  // The utf8 field keeps only the first four characters of the key name.
  EXPECT_STREQ(iplug::MakeKeyPress(39, "ArrowRight", false, false, false).utf8, "Arro");
}

TEST_F(Dispatcher, ContextMenuOpensAtThePagePointTimesTheRatio)
{
  Open();
  // (10, 20) at ratio 2 opens at (20, 40) with no parameter; (1.5, 2.5) at 1.5 gives 2.25 and
  // 3.75, truncated to (2, 3) for parameter 9.
  Send(R"({"msg":"CTXMFUI","paramIdx":-1,"x":10,"y":20,"dpr":2,"ctrlTag":-1})");
  Send(R"({"msg":"CTXMFUI","paramIdx":9,"x":1.5,"y":2.5,"dpr":1.5})");
  Send(R"({"msg":"CTXMFUI","paramIdx":9,"x":1e30,"y":2,"dpr":1})"); // beyond int: no menu
  Send(R"({"msg":"CTXMFUI","paramIdx":9,"x":"1","y":2,"dpr":1})");
  EXPECT_EQ(host.menus, (std::vector<FakeHost::Menu>{{std::nullopt, 20, 40}, {9u, 2, 3}}));
  EXPECT_EQ(host.menuViews.front(), view.get());
}

TEST_F(Dispatcher, ForgedHandlesNeverReachTheDelegate)
{
  Open();
  FakeHost forger;
  // Pointers to a fake handler are sent as page data under the handles tag and straight to
  // OnMessage, yet the menu still reaches the fixture's host.
  v3_component_handler** forged[2] = {forger.Interface(), forger.Interface()};
  const std::string bytes(reinterpret_cast<const char*>(forged), sizeof(forged));
  Send(PageMessage("1448301619", bytes));
  plug().OnMessage(iplug::kMsgTagVST3Handles, 0, sizeof(forged), forged);
  Send(R"({"msg":"CTXMFUI","paramIdx":0,"x":1,"y":1,"dpr":1})");
  EXPECT_TRUE(forger.menus.empty());
  EXPECT_EQ(host.menus.size(), 1u);
}

TEST_F(Dispatcher, HandlesStayWithAViewUntilItIsReleasedOrTheHandlerWithdrawn)
{
  const std::string menu = R"({"msg":"CTXMFUI","paramIdx":0,"x":1,"y":1,"dpr":1})";
  Open();
  EXPECT_EQ(plug().HostComponentHandler(), host.Interface());
  // Closing keeps the view registered, so reopening can still open menus.
  Close();
  EXPECT_EQ(plug().HostPlugView(), view.get());
  Open();
  Send(menu);
  EXPECT_EQ(host.menus.size(), 1u);

  // Withdrawing the handler stops menus and drops the plug-in's reference, leaving only the
  // host's.
  SetHandler(nullptr);
  Send(menu);
  EXPECT_EQ(host.menus.size(), 1u);
  EXPECT_EQ(host.handler.references(), 1u);  // the host's own
  // A handler given again reaches the open view at its next attachment.
  SetHandler(host.Interface());
  Close();
  Open();
  Send(menu);
  EXPECT_EQ(host.menus.size(), 2u);

  Close();
  // Releasing the view clears both the registered view and the handler.
  view.reset();
  EXPECT_EQ(plug().HostPlugView(), nullptr);
  EXPECT_EQ(plug().HostComponentHandler(), nullptr);
}

TEST_F(Dispatcher, MidiFromThePageIsTakenByteWise)
{
  Open();
  // Status 400 keeps its low byte, 60.7 truncates to 60 and true becomes 1.
  Send(R"({"msg":"SMMFUI","statusByte":400,"dataByte1":60.7,"dataByte2":true})");
  const iplug::IMidiMsg& midi = plug().LastMidiMsgFromUI();
  EXPECT_EQ(midi.status, 400 & 0xFF);
  EXPECT_EQ(midi.data1, 60);
  EXPECT_EQ(midi.data2, 1);
}
