function IPlugSendMsg(m) { webkit.messageHandlers.callback.postMessage(m); }
