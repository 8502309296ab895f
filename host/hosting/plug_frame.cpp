/*
 * Passes the editor view's size requests to the host's function and then grants them by calling
 * the view's on_size with the same rect. Run-loop queries go to the host context.
 */
#include "host/hosting/plug_frame.h"

namespace
{
const v3_plugin_frame_cpp kFrameTable = {
    vst3::UnknownEntries<PlugFrame>(),
    {vst3::Entry<&PlugFrame::resizeView>::Call},
};
} // namespace

PlugFrame::PlugFrame(HostContext& context, Resize resize)
    : mFace{&kFrameTable, this}, mContext(context), mResize(std::move(resize))
{
}

vst3::tresult PlugFrame::queryInterface(const v3_tuid iid, void** object)
{
  // The run loop lives in the host context, so that query is forwarded there. A null iid skips
  // this test and goes straight to QueryFaces.
  if (iid && vst3::SameId(iid, v3_run_loop_iid))
    return mContext.queryInterface(iid, object);
  return vst3::QueryFaces(*this, iid, object,
                          {{&v3_funknown_iid, &mFace}, {&v3_plugin_frame_iid, &mFace}});
}

vst3::tresult PlugFrame::resizeView(v3_plugin_view** view, v3_view_rect* rect)
{
  if (!view || !rect)
    return vst3::kInvalidArgument;
  mResize(rect->right - rect->left, rect->bottom - rect->top);
  return v3_cpp_obj(view)->on_size(view, rect);
}
