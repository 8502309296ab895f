#pragma once

// The VST 3 binary interface, as every VST 3 host and plug-in speaks it. The declarations come
// from DPF's travesty headers; this file adds the few interfaces they lack (the channel context
// and the host's context menu), this project's own status interface and small helpers.
//
// An interface pointer is the address of an object whose first word points at the interface's
// table of functions: FUnknown's three, then those of the interfaces it derives from, then its
// own. Every function takes that address as its first argument. Interfaces are found by their
// 16-byte ids (V3_ID lays the four words out as the platform's ABI does).

#include "travesty/audio_processor.h"
#include "travesty/bstream.h"
#include "travesty/component.h"
#include "travesty/edit_controller.h"
#include "travesty/factory.h"
#include "travesty/host.h"
#include "travesty/message.h"
#include "travesty/view.h"

#include <cstdint>

#include "travesty/align_push.h"

// ChannelContext::IInfoListener: the host tells the plug-in about the mixer channel (track) it
// sits on, and again whenever that changes.
struct v3_info_listener
{
  v3_result(V3_API* set_channel_context_infos)(void* self, struct v3_attribute_list** list);
};
static constexpr const v3_tuid v3_info_listener_iid =
    V3_ID(0x0F194781, 0x8D984ADA, 0xBBA0C1EF, 0xC011D8D0);
struct v3_info_listener_cpp : v3_funknown
{
  v3_info_listener listener;
};

// Keys of the channel context's attribute list.
inline constexpr const char* v3_channel_name_key = "channel name";               // String128
inline constexpr const char* v3_channel_name_length_key = "channel name length"; // int64

struct v3_context_menu_target
{
  v3_result(V3_API* execute_menu_item)(void* self, int32_t tag);
};
static constexpr const v3_tuid v3_context_menu_target_iid =
    V3_ID(0x3CDF2E75, 0x85D34144, 0xBF86D36B, 0xD7C4894D);
struct v3_context_menu_target_cpp : v3_funknown
{
  v3_context_menu_target target;
};

enum v3_context_menu_item_flags
{
  V3_MENU_ITEM_SEPARATOR = 1 << 0,
  V3_MENU_ITEM_DISABLED = 1 << 1,
  V3_MENU_ITEM_CHECKED = 1 << 2,
  V3_MENU_ITEM_GROUP_START = 1 << 3 | V3_MENU_ITEM_DISABLED,
  V3_MENU_ITEM_GROUP_END = 1 << 4 | V3_MENU_ITEM_SEPARATOR,
};

struct v3_context_menu_item
{
  v3_str_128 name;
  int32_t tag;
  int32_t flags;
};

// A menu the host built for a view; popup shows it at a point relative to the view's top left.
struct v3_context_menu
{
  int32_t(V3_API* get_item_count)(void* self);
  v3_result(V3_API* get_item)(void* self, int32_t index, struct v3_context_menu_item* item,
                              struct v3_context_menu_target*** target);
  v3_result(V3_API* add_item)(void* self, const struct v3_context_menu_item* item,
                              struct v3_context_menu_target** target);
  v3_result(V3_API* remove_item)(void* self, const struct v3_context_menu_item* item,
                                 struct v3_context_menu_target** target);
  v3_result(V3_API* popup)(void* self, int32_t x, int32_t y);
};
static constexpr const v3_tuid v3_context_menu_iid =
    V3_ID(0x2E93C863, 0x0C9C4588, 0x97DBECF5, 0xAD17817D);
struct v3_context_menu_cpp : v3_funknown
{
  v3_context_menu menu;
};

// IComponentHandler3: a host that offers context menus for the plug-in's views. The menu is
// made for one parameter, or for none when param is null; the caller releases it.
struct v3_component_handler3
{
  struct v3_context_menu**(V3_API* create_context_menu)(void* self, struct v3_plugin_view** view,
                                                         const v3_param_id* param);
};
static constexpr const v3_tuid v3_component_handler3_iid =
    V3_ID(0x69F11617, 0xD26B400D, 0xA4B6B964, 0x7B6EBBAB);
struct v3_component_handler3_cpp : v3_funknown
{
  v3_component_handler3 handler3;
};

// travesty declares the handler's and the stream's functions without FUnknown's in C++, and has
// no whole table for them.
struct v3_component_handler_cpp : v3_funknown
{
  v3_component_handler handler;
};

struct v3_bstream_cpp : v3_funknown
{
  v3_bstream stream;
};

// This project's own interface of an instance, beside the standard ones: its status record
// (the group registry's fields, by name) as one compact JSON object written into the stream.
// Main thread. No VST 3 host knows it; the project's own hosts ask for it by its id.
struct stavemark_instance_status
{
  v3_result(V3_API* get_status_json)(void* self, struct v3_bstream** json);
};
static constexpr const v3_tuid stavemark_instance_status_iid =
    V3_ID(0x5B1E0A27, 0x3C8F4D52, 0x9A61B7E4, 0x0D2FC839);
struct stavemark_instance_status_cpp : v3_funknown
{
  stavemark_instance_status status;
};

#include "travesty/align_pop.h"

// FUnknown's own functions are the first entries of every table.
template <>
inline constexpr v3_funknown* v3_cpp_obj(v3_funknown** obj)
{
  return *obj;
}

namespace vst3
{

using tresult = v3_result;
using ParamID = v3_param_id;

inline constexpr tresult kResultOk = V3_OK;
inline constexpr tresult kResultTrue = V3_TRUE;
inline constexpr tresult kResultFalse = V3_FALSE;
inline constexpr tresult kNoInterface = static_cast<tresult>(V3_NO_INTERFACE);
inline constexpr tresult kInvalidArgument = static_cast<tresult>(V3_INVALID_ARG);
inline constexpr tresult kNotImplemented = static_cast<tresult>(V3_NOT_IMPLEMENTED);
inline constexpr tresult kInternalError = static_cast<tresult>(V3_INTERNAL_ERR);
inline constexpr tresult kNotInitialized = static_cast<tresult>(V3_NOT_INITIALIZED);
inline constexpr tresult kOutOfMemory = static_cast<tresult>(V3_NOMEM);

// Speaker arrangements of the buses this plug-in takes.
inline constexpr v3_speaker_arrangement kSpeakerMono = V3_SPEAKER_M;
inline constexpr v3_speaker_arrangement kSpeakerStereo = V3_SPEAKER_L | V3_SPEAKER_R;

inline bool SameId(const v3_tuid a, const v3_tuid b)
{
  return v3_tuid_match(a, b);
}

// A class id from four 32-bit words, laid out as V3_ID lays out interface ids: the SDK's
// COM-compatible order on Windows, every word big-endian elsewhere.
struct ClassId
{
  v3_tuid bytes;
};
inline constexpr ClassId MakeClassId(std::uint32_t l1, std::uint32_t l2, std::uint32_t l3,
                                     std::uint32_t l4)
{
  const auto byte = [](std::uint32_t word, int shift) {
    return static_cast<std::uint8_t>((word >> shift) & 0xFF);
  };
#if V3_COM_COMPAT
  return ClassId{{byte(l1, 0), byte(l1, 8), byte(l1, 16), byte(l1, 24), byte(l2, 16), byte(l2, 24),
                  byte(l2, 0), byte(l2, 8), byte(l3, 24), byte(l3, 16), byte(l3, 8), byte(l3, 0),
                  byte(l4, 24), byte(l4, 16), byte(l4, 8), byte(l4, 0)}};
#else
  return ClassId{{byte(l1, 24), byte(l1, 16), byte(l1, 8), byte(l1, 0), byte(l2, 24), byte(l2, 16),
                  byte(l2, 8), byte(l2, 0), byte(l3, 24), byte(l3, 16), byte(l3, 8), byte(l3, 0),
                  byte(l4, 24), byte(l4, 16), byte(l4, 8), byte(l4, 0)}};
#endif
}

} // namespace vst3
