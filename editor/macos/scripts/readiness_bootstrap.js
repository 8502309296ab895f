// Gives every document its id before the page's own scripts run, then announces the document
// to the native side (JSREADY) at load or DOMContentLoaded, whichever comes first, and every
// 500 ms after, at most 20 times, until the native side sets window.IPlugJsAck. The sender is
// looked up at each try, so the announcements pass through the page's startup gate once it has
// replaced it; a sender that throws is simply tried again.
(function () {
  var documentId = Date.now().toString(36) + Math.random().toString(36).slice(2);
  var tries = 0;
  var started = false;
  window.IPlugDocumentId = documentId;

  function ping() {
    if (window.IPlugJsAck) return;
    try {
      window.IPlugSendMsg({ msg: 'JSREADY', documentId: documentId });
    } catch (e) {
      // The next try sends again.
    }
    tries += 1;
    if (tries < 20) setTimeout(ping, 500);
  }

  function start() {
    if (started) return;
    started = true;
    ping();
  }

  window.addEventListener('load', start);
  document.addEventListener('DOMContentLoaded', start);
})();
