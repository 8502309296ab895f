// Windows only: the WebView2 runtime over the real COM interfaces (WebView2 SDK, WRL, wininet,
// shell32). Not part of the Linux build. Each class only forwards to its COM interface; what
// the calls mean is decided by the host (platform/webview/webview2/host.cpp).

#include "platform/webview/webview2/win/com_runtime.h"

#include <WebView2.h>
#include <shellapi.h>
#include <string>
#include <wininet.h>
#include <wrl.h>

namespace iplug::webview2
{
namespace
{

using Microsoft::WRL::Callback;
using Microsoft::WRL::ComPtr;

// Copies the UTF-16 code units one by one into storage, which works because wchar_t is 16 bits on
// Windows; the pointer is valid only while storage lives unchanged, so each caller keeps storage
// in scope through the COM call.
const wchar_t* Wide(std::u16string_view text, std::wstring& storage)
{
  storage.assign(text.begin(), text.end());
  return storage.c_str();
}

std::u16string Take(LPWSTR text)
{
  // The runtime hands out strings that the caller must free with CoTaskMemFree; this copies first,
  // then frees, and turns a null pointer into an empty string.
  std::u16string out = text ? std::u16string(reinterpret_cast<const char16_t*>(text)) : u"";
  CoTaskMemFree(text);
  return out;
}

// Port tokens are the raw value of the COM registration token, so ToToken can rebuild the token
// that RemoveEventHandler needs.
EventToken FromToken(EventRegistrationToken token)
{
  return token.value;
}

EventRegistrationToken ToToken(EventToken token)
{
  return EventRegistrationToken{token};
}

// Registers handler for one event of source: read makes the port's arguments from the COM
// ones, answer copies the handler's answers back.
template <class ComHandler, class ComArgs, class Source, class Args, class Read, class Answer>
EventToken Listen(Source* source,
                  HRESULT (STDMETHODCALLTYPE Source::*add)(ComHandler*, EventRegistrationToken*),
                  Handler<Args> handler, Read read, Answer answer)
{
  EventRegistrationToken token{};
  (source->*add)(Callback<ComHandler>(
                     [handler, read, answer](ICoreWebView2*, ComArgs* com) -> HRESULT
                     {
                       // Runs on each event: arguments are read from COM, the handler runs, and
                       // only then are its answers written back, so the runtime sees what the
                       // handler left in args.
                       Args args = read(com);
                       handler(args);
                       answer(args, com);
                       return S_OK;
                     })
                     .Get(),
                 &token);
  return FromToken(token);
}

// The answer for events whose arguments carry nothing back to the runtime.
const auto kNoAnswer = [](const auto&, auto*) {};

class ComSettings final : public Settings
{
public:
  explicit ComSettings(ComPtr<ICoreWebView2Settings> settings) : mSettings(std::move(settings)) {}
  void SetIsScriptEnabled(bool v) override { mSettings->put_IsScriptEnabled(v); }
  void SetAreDefaultScriptDialogsEnabled(bool v) override
  {
    mSettings->put_AreDefaultScriptDialogsEnabled(v);
  }
  void SetIsWebMessageEnabled(bool v) override { mSettings->put_IsWebMessageEnabled(v); }
  void SetAreDefaultContextMenusEnabled(bool v) override
  {
    mSettings->put_AreDefaultContextMenusEnabled(v);
  }
  void SetAreDevToolsEnabled(bool v) override { mSettings->put_AreDevToolsEnabled(v); }

private:
  ComPtr<ICoreWebView2Settings> mSettings;
};

class ComCoreWebView4 final : public CoreWebView4
{
public:
  explicit ComCoreWebView4(ComPtr<ICoreWebView2_4> webView) : mWebView(std::move(webView)) {}
  EventToken AddDownloadStarting(Handler<DownloadStartingArgs> handler) override
  {
    return Listen<ICoreWebView2DownloadStartingEventHandler,
                  ICoreWebView2DownloadStartingEventArgs>(
        mWebView.Get(), &ICoreWebView2_4::add_DownloadStarting, std::move(handler),
        [](ICoreWebView2DownloadStartingEventArgs* com)
        {
          LPWSTR path = nullptr;
          // The suggested path goes in as resultFilePath, so a handler that leaves it alone writes
          // back the same path.
          com->get_ResultFilePath(&path);
          return DownloadStartingArgs{Take(path)};
        },
        [](const DownloadStartingArgs& args, ICoreWebView2DownloadStartingEventArgs* com)
        {
          std::wstring storage;
          // All three answers are written on every download, path included; storage outlives the
          // put, which receives a pointer into it.
          com->put_ResultFilePath(Wide(args.resultFilePath, storage));
          com->put_Cancel(args.cancel);
          com->put_Handled(args.handled);
        });
  }

private:
  ComPtr<ICoreWebView2_4> mWebView;
};

class ComCoreWebView final : public CoreWebView
{
public:
  // Each wrapper holds a ComPtr, so dropping the last shared pointer to it releases the COM
  // reference.
  explicit ComCoreWebView(ComPtr<ICoreWebView2> webView) : mWebView(std::move(webView)) {}

  std::shared_ptr<Settings> GetSettings() override
  {
    ComPtr<ICoreWebView2Settings> settings;
    // Null when the call fails or yields no settings object; callers must check.
    if (FAILED(mWebView->get_Settings(&settings)) || !settings)
      return nullptr;
    return std::make_shared<ComSettings>(std::move(settings));
  }
  void AddScriptToExecuteOnDocumentCreated(std::u16string_view script) override
  {
    std::wstring storage;
    // The completion handler ignores both the result and the script id, and the port offers no way
    // to remove the script later.
    mWebView->AddScriptToExecuteOnDocumentCreated(
        Wide(script, storage),
        Callback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
            [](HRESULT, LPCWSTR) -> HRESULT { return S_OK; })
            .Get());
  }
  EventToken AddWebMessageReceived(Handler<WebMessageReceivedArgs> handler) override
  {
    return Listen<ICoreWebView2WebMessageReceivedEventHandler,
                  ICoreWebView2WebMessageReceivedEventArgs>(
        mWebView.Get(), &ICoreWebView2::add_WebMessageReceived, std::move(handler),
        [](ICoreWebView2WebMessageReceivedEventArgs* com)
        {
          LPWSTR json = nullptr;
          // The message is read as JSON text, so a posted string arrives quoted.
          com->get_WebMessageAsJson(&json);
          return WebMessageReceivedArgs{Take(json)};
        },
        kNoAnswer);
  }
  EventToken AddNavigationStarting(Handler<NavigationStartingArgs> handler) override
  {
    return Listen<ICoreWebView2NavigationStartingEventHandler,
                  ICoreWebView2NavigationStartingEventArgs>(
        mWebView.Get(), &ICoreWebView2::add_NavigationStarting, std::move(handler),
        [](ICoreWebView2NavigationStartingEventArgs* com)
        {
          // The handler sees a copy of the uri; of its answers, only cancel is written back.
          LPWSTR uri = nullptr;
          com->get_Uri(&uri);
          return NavigationStartingArgs{Take(uri)};
        },
        [](const NavigationStartingArgs& args, ICoreWebView2NavigationStartingEventArgs* com)
        { com->put_Cancel(args.cancel); });
  }
  EventToken AddNavigationCompleted(Handler<NavigationCompletedArgs> handler) override
  {
    return Listen<ICoreWebView2NavigationCompletedEventHandler,
                  ICoreWebView2NavigationCompletedEventArgs>(
        mWebView.Get(), &ICoreWebView2::add_NavigationCompleted, std::move(handler),
        [](ICoreWebView2NavigationCompletedEventArgs* com)
        {
          BOOL success = FALSE;
          com->get_IsSuccess(&success);
          // Any nonzero BOOL counts as success.
          return NavigationCompletedArgs{success != FALSE};
        },
        kNoAnswer);
  }
  EventToken AddNewWindowRequested(Handler<NewWindowRequestedArgs> handler) override
  {
    return Listen<ICoreWebView2NewWindowRequestedEventHandler,
                  ICoreWebView2NewWindowRequestedEventArgs>(
        mWebView.Get(), &ICoreWebView2::add_NewWindowRequested, std::move(handler),
        [](ICoreWebView2NewWindowRequestedEventArgs* com)
        {
          // Of the handler's answers, only handled is written back; the uri is a copy.
          LPWSTR uri = nullptr;
          com->get_Uri(&uri);
          return NewWindowRequestedArgs{Take(uri)};
        },
        [](const NewWindowRequestedArgs& args, ICoreWebView2NewWindowRequestedEventArgs* com)
        { com->put_Handled(args.handled); });
  }
  void RemoveEventHandler(Event event, EventToken token) override
  {
    switch (event)
    {
    case Event::WebMessageReceived:
      mWebView->remove_WebMessageReceived(ToToken(token));
      break;
    case Event::NavigationStarting:
      mWebView->remove_NavigationStarting(ToToken(token));
      break;
    case Event::NavigationCompleted:
      mWebView->remove_NavigationCompleted(ToToken(token));
      break;
    case Event::NewWindowRequested:
      mWebView->remove_NewWindowRequested(ToToken(token));
      break;
    case Event::DownloadStarting:
    {
      // The download handler was added on the fourth revision, so that revision is asked for
      // again; when it is not offered, nothing is removed.
      ComPtr<ICoreWebView2_4> webView4;
      if (SUCCEEDED(mWebView.As(&webView4)))
        webView4->remove_DownloadStarting(ToToken(token));
      break;
    }
    }
  }
  std::shared_ptr<CoreWebView4> QueryCoreWebView4() override
  {
    ComPtr<ICoreWebView2_4> webView4;
    // Null when the query fails, so the host can tell that downloads are not available.
    if (FAILED(mWebView.As(&webView4)) || !webView4)
      return nullptr;
    return std::make_shared<ComCoreWebView4>(std::move(webView4));
  }
  void NavigateToString(std::u16string_view html) override
  {
    std::wstring storage;
    mWebView->NavigateToString(Wide(html, storage));
  }
  void ExecuteScript(std::u16string_view script) override
  {
    std::wstring storage;
    // No completion handler is passed, so the script's result is not reported.
    mWebView->ExecuteScript(Wide(script, storage), nullptr);
  }

private:
  ComPtr<ICoreWebView2> mWebView;
};

class ComController2 final : public Controller2
{
public:
  explicit ComController2(ComPtr<ICoreWebView2Controller2> controller)
      : mController(std::move(controller))
  {
  }
  void SetDefaultBackgroundColor(Color c) override
  {
    // COREWEBVIEW2_COLOR lists alpha, red, green and blue in that order, matching Color.
    mController->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR{c.a, c.r, c.g, c.b});
  }

private:
  ComPtr<ICoreWebView2Controller2> mController;
};

class ComController final : public Controller
{
public:
  explicit ComController(ComPtr<ICoreWebView2Controller> controller)
      : mController(std::move(controller))
  {
  }

  std::shared_ptr<CoreWebView> GetCoreWebView() override
  {
    ComPtr<ICoreWebView2> webView;
    // As with settings, a failed call or a null web view gives null.
    if (FAILED(mController->get_CoreWebView2(&webView)) || !webView)
      return nullptr;
    return std::make_shared<ComCoreWebView>(std::move(webView));
  }
  void SetIsVisible(bool visible) override { mController->put_IsVisible(visible); }
  void SetBounds(Rect r) override
  {
    // RECT takes left, top, right and bottom, the same order as Rect.
    mController->put_Bounds(RECT{r.left, r.top, r.right, r.bottom});
  }
  std::shared_ptr<Controller2> QueryController2() override
  {
    ComPtr<ICoreWebView2Controller2> controller2;
    if (FAILED(mController.As(&controller2)) || !controller2)
      return nullptr;
    return std::make_shared<ComController2>(std::move(controller2));
  }
  void Close() override { mController->Close(); }

private:
  ComPtr<ICoreWebView2Controller> mController;
};

class ComEnvironment final : public Environment
{
public:
  ComEnvironment(ComPtr<ICoreWebView2Environment> environment, HWND window)
      : mEnvironment(std::move(environment)), mWindow(window)
  {
  }

  // The HostWindow argument is ignored; the controller goes into the HWND the environment was
  // built with, which ComRuntime passed on.
  void CreateController(HostWindow&, ControllerCompleted completed) override
  {
    mEnvironment->CreateCoreWebView2Controller(
        mWindow,
        Callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
            [completed](HRESULT result, ICoreWebView2Controller* controller) -> HRESULT
            {
              // The ComPtr made from the raw pointer adds its own reference, so the wrapper keeps
              // the controller alive after the callback; a null controller is passed on as null
              // with the runtime's result.
              completed(result, controller ? std::make_shared<ComController>(controller) : nullptr);
              return S_OK;
            })
            .Get());
  }

private:
  ComPtr<ICoreWebView2Environment> mEnvironment;
  HWND mWindow;
};

} // namespace

void ComRuntime::CreateEnvironment(EnvironmentCompleted completed)
{
  // A null executable folder and null options mean the installed runtime with default settings;
  // the callback captures the window by value for each environment it wraps.
  const HRESULT started = CreateCoreWebView2EnvironmentWithOptions(
      nullptr, mUserDataFolder.c_str(), nullptr,
      Callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
          [completed, window = mWindow](HRESULT result,
                                        ICoreWebView2Environment* environment) -> HRESULT
          {
            completed(result, environment ? std::make_shared<ComEnvironment>(environment, window)
                                          : nullptr);
            return S_OK;
          })
          .Get());
  // When the request is not even accepted, completed is called at once with that failure and null,
  // so the host takes the same failure path as for an asynchronous one.
  if (FAILED(started))
    completed(started, nullptr);
}

bool ComRuntime::IsConnectedToInternet()
{
  DWORD flags = 0;
  // Only the return value is used; the connection flags are thrown away.
  return InternetGetConnectedState(&flags, 0) != FALSE;
}

bool ComRuntime::OpenInDefaultBrowser(std::u16string_view url)
{
  std::wstring storage;
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", Wide(url, storage), nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecuteW reports success with a value above 32; smaller values are error codes.
  return result > 32;
}

} // namespace iplug::webview2
