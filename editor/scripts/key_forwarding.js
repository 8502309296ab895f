// Key events outside text entry go to the native side as well as to the page, so that the
// host sees Space while the editor has the keyboard focus. The build makes two scripts of this
// function: one called with "keydown", one with "keyup". Space alone is kept from the page (no
// scrolling, no button press) and sent once per press, however long it is held.
(function (type) {
  'use strict';

  var TEXT_INPUT_TYPES = ['text', 'search', 'url', 'tel', 'email', 'password', 'number'];
  var isUp = type === 'keyup';

  function isTextEntry(element) {
    if (!element) return false;
    if (element.isContentEditable || element.tagName === 'TEXTAREA') return true;
    return element.tagName === 'INPUT' &&
      TEXT_INPUT_TYPES.indexOf(String(element.type).toLowerCase()) !== -1;
  }

  document.addEventListener(type, function (event) {
    if (isTextEntry(document.activeElement)) return;
    if (!isUp && event.keyCode === 32) {
      event.preventDefault();
      if (event.repeat) return;
    }
    var send = window.IPlugSendMsg;
    if (typeof send !== 'function') return;
    try {
      send({
        msg: 'SKPFUI', keyCode: event.keyCode, utf8: event.key, S: event.shiftKey,
        C: event.ctrlKey, A: event.altKey, isUp: isUp
      });
    } catch (e) {
      // A sender that fails loses this key only; the page keeps it.
    }
  });
})
