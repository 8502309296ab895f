// Startup gate: holds every call from native code until the page is built, announces the page
// once per document (JSREADY with a document id), applies the parameter metadata once, and
// fails closed (inert page, one diagnostic) when anything goes wrong before the page runs.
(function () {
  'use strict';

  var QUEUE_LIMIT = 256;
  var ENTRY_POINTS = ['SPVFD', 'SCVFD', 'SCMFD', 'SAMFD', 'SMMFD', 'SSMFD'];

  var transport = typeof window.IPlugSendMsg === 'function' ? window.IPlugSendMsg : null;
  var pending = [];
  var domReady = document.readyState !== 'loading';
  var uiReady = false;
  var readySent = false;
  var metadataReady = false;
  var attached = false;
  var starting = false;
  var flushing = false;
  var applyingHost = false;
  var failed = false;
  var readyMessage = null;

  function newDocumentId() {
    return Date.now().toString(36) + Math.random().toString(36).slice(2);
  }

  function decodeMetadata(args) {
    if (Number(args[0]) !== -1) return null;
    try {
      var bytes = Uint8Array.from(atob(String(args[2])), function (c) { return c.charCodeAt(0); });
      var doc = JSON.parse(new TextDecoder().decode(bytes));
      return doc && doc.id === 'params' ? doc : null;
    } catch (e) {
      return null;
    }
  }

  function fail() {
    if (failed) return;
    failed = true;
    pending = [];
    if (document.body) document.body.setAttribute('inert', '');
    if (transport) {
      try {
        transport({ msg: 'WEBVIEW_DIAGNOSTIC', event: 'tolva-ui-startup-failed' });
      } catch (e) {
        // The native readiness timeout stays the fall-back.
      }
    }
  }

  function flush() {
    if (!domReady || !uiReady || !readySent || starting || flushing || failed) return;
    flushing = true;
    try {
      while (pending.length > 0) {
        var call = pending.shift();
        var metadata = call.name === 'SAMFD' ? decodeMetadata(call.args) : null;
        if (metadata && metadataReady) continue;
        if (metadata && !Array.isArray(metadata.params)) {
          throw new Error('Invalid Stavemark parameter metadata');
        }
        applyingHost = true;
        try {
          if (metadata && document.body) document.body.removeAttribute('inert');
          call.receive.apply(window, call.args);
          if (metadata) metadataReady = true;
        } finally {
          applyingHost = false;
        }
      }
    } catch (e) {
      fail();
      throw e;
    } finally {
      flushing = false;
    }
  }

  function sendReady() {
    if (!domReady || !uiReady || !readyMessage || failed || !transport) return;
    starting = true;
    var wasSent = readySent;
    readySent = true;
    try {
      transport(readyMessage);
    } catch (e) {
      readySent = wasSent;
    } finally {
      starting = false;
    }
    flush();
  }

  window.IPlugSendMsg = function (message) {
    if (!message) return;
    if (message.msg === 'WEBVIEW_DIAGNOSTIC') {
      if (transport) transport(message);
      return;
    }
    if (failed) return;
    if (message.msg === 'JSREADY') {
      var id = typeof window.IPlugDocumentId === 'string' && window.IPlugDocumentId
        ? window.IPlugDocumentId
        : (message.documentId ? String(message.documentId) : newDocumentId());
      window.IPlugDocumentId = id;
      readyMessage = { msg: 'JSREADY', documentId: id };
      sendReady();
      return;
    }
    if (domReady && uiReady && readySent && metadataReady && !applyingHost && transport) {
      transport(message);
    }
  };

  function holdingWrapper(name, receive) {
    return function () {
      if (failed) return undefined;
      if (pending.length >= QUEUE_LIMIT) {
        fail();
        throw new Error('Stavemark startup message queue overflow');
      }
      pending.push({ name: name, receive: receive, args: Array.prototype.slice.call(arguments) });
      flush();
      return undefined;
    };
  }

  function attachBridge() {
    if (attached) return;
    ENTRY_POINTS.forEach(function (name) {
      if (typeof window[name] !== 'function') {
        throw new Error('Stavemark bridge unavailable: ' + name);
      }
    });
    ENTRY_POINTS.forEach(function (name) {
      window[name] = holdingWrapper(name, window[name]);
    });
    var setupControls = window.SetupControls;
    window.SetupControls = function () {
      if (domReady && uiReady && readySent && applyingHost && !failed) setupControls();
    };
    attached = true;
  }

  function completeUI() {
    if (!attached) throw new Error('Stavemark bridge was not attached');
    uiReady = true;
    sendReady();
  }

  if (!domReady) {
    document.addEventListener('DOMContentLoaded', function () {
      domReady = true;
      sendReady();
    }, { once: true });
  }

  window.addEventListener('error', function () {
    if (!metadataReady || applyingHost) fail();
  });
  window.addEventListener('unhandledrejection', function () {
    if (!metadataReady) fail();
  });

  window.StavemarkStartup = { attachBridge: attachBridge, completeUI: completeUI };
})();
