// Page bridge: the functions native code calls into the page (delegate entry points), the
// senders to native code, the widget registry and the building of widgets from the markup.
/* exported SPVFD, SCVFD, SCMFD, SAMFD, SMMFD, SSMFD, SPVFUI, SAMFUI, SMMFUI, SSMFUI, EPCFUI,
   CTXMFUI, AddControl, GetControlById, GetControlByMessageId, GetParameterInfo */
var parameters = [];
var controls = [];
var paramQueue = [];
var eventQueue = [];
var scmfQueue = [];
var setupReady = false;
// Host updates held until the metadata arrives are bounded like the startup gate's held calls: a
// native side that never finishes starting must not grow the page's memory. The overflow throws
// inside the gate's replay, which fails the start-up (inert page, one diagnostic).
var HELD_UPDATES_LIMIT = 256;

function holdUntilSetup(queue, update) {
  if (queue.length >= HELD_UPDATES_LIMIT) throw new Error('Stavemark held update queue overflow');
  queue.push(update);
}

function debugLog() {
  if (window.__DEBUG) console.log.apply(console, arguments);
}

function base64ToText(text) {
  var binary = atob(String(text));
  var bytes = new Uint8Array(binary.length);
  for (var i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return new TextDecoder().decode(bytes);
}

function textToBase64(text) {
  var bytes = new TextEncoder().encode(String(text));
  var binary = '';
  for (var i = 0; i < bytes.length; i++) binary += String.fromCharCode(bytes[i]);
  return btoa(binary);
}

function decodeJSONPayload(payload) {
  try {
    return JSON.parse(base64ToText(payload));
  } catch (e) {
    return undefined;
  }
}

function sendToNative(message) {
  if (typeof window.IPlugSendMsg === 'function') window.IPlugSendMsg(message);
}

// Delegate entry points.

function SPVFD(paramIdx, value) {
  if (setupReady) window.OnParamChange(paramIdx, value);
  else holdUntilSetup(paramQueue, [paramIdx, value]);
}

function SCVFD(ctrlTag, value) {
  console.log('[SCVFD] ctrlTag=' + ctrlTag + ' val=' + value);
  var event = new CustomEvent('ControlChange', { detail: { tag: ctrlTag, value: value } });
  if (setupReady) window.dispatchEvent(event);
  else holdUntilSetup(eventQueue, event);
}

function applyDescriptor(descriptor) {
  parameters.push(descriptor);
  GetControlByParamId(descriptor.id).forEach(function (control) {
    control.setParamData(descriptor);
  });
}

function SCMFD(ctrlTag, msgTag, msgSize, msg) {
  if (Number(msgTag) !== -1) {
    if (!setupReady) holdUntilSetup(scmfQueue, [ctrlTag, msgTag, msgSize, msg]);
    return;
  }
  window.SetupControls();
  var descriptor = decodeJSONPayload(msg);
  if (descriptor && typeof descriptor === 'object') applyDescriptor(descriptor);
}

function SAMFD(msgTag, dataSize, msg) {
  var doc = decodeJSONPayload(msg);
  if (doc && doc.id === 'params' && Array.isArray(doc.params)) {
    window.SetupControls();
    doc.params.forEach(applyDescriptor);
    setupReady = true;
    var values = paramQueue;
    var events = eventQueue;
    var messages = scmfQueue;
    paramQueue = [];
    eventQueue = [];
    scmfQueue = [];
    values.forEach(function (pair) { window.OnParamChange(pair[0], pair[1]); });
    events.forEach(function (event) { window.dispatchEvent(event); });
    messages.forEach(function (tuple) {
      if (Number(tuple[1]) !== -1) window.SCMFD(tuple[0], tuple[1], tuple[2], tuple[3]);
    });
  }
  var event = new CustomEvent('ArbitraryMessage', { detail: { tag: msgTag, value: msg } });
  if (setupReady) window.dispatchEvent(event);
  else holdUntilSetup(eventQueue, event);
}

function SMMFD(statusByte, dataByte1, dataByte2) {
  debugLog('SMMFD', statusByte, dataByte1, dataByte2);
}

function SSMFD(offset, size, msg) {
  debugLog('SSMFD', offset, size, msg);
}

// Senders.

function SPVFUI(paramIdx, value) {
  sendToNative({ msg: 'SPVFUI', paramIdx: paramIdx, value: value });
}

function SAMFUI(msgTag, ctrlTag, data) {
  sendToNative({
    msg: 'SAMFUI',
    msgTag: msgTag,
    ctrlTag: ctrlTag === undefined ? -1 : ctrlTag,
    data: textToBase64(data === undefined ? 0 : data)
  });
}

function SMMFUI(statusByte, dataByte1, dataByte2) {
  sendToNative({ msg: 'SMMFUI', statusByte: statusByte, dataByte1: dataByte1,
    dataByte2: dataByte2 });
}

function SSMFUI(data) {
  sendToNative({ msg: 'SSMFUI', data: data === undefined ? 0 : data });
}

function EPCFUI(paramIdx) {
  sendToNative({ msg: 'EPCFUI', paramIdx: paramIdx });
}

function CTXMFUI(paramIdx, x, y, dpr, ctrlTag) {
  sendToNative({ msg: 'CTXMFUI', paramIdx: paramIdx, x: x, y: y, dpr: dpr,
    ctrlTag: ctrlTag === undefined ? -1 : ctrlTag });
}

// Widget registry.

function AddControl(control) {
  if (!control || typeof control.getDomElement !== 'function') return;
  var element = control.getDomElement();
  var duplicate = controls.some(function (other) {
    if (other === control) return true;
    var otherElement = other.getDomElement();
    return otherElement && element && otherElement.id === element.id &&
      other.getParamIdx() === control.getParamIdx() &&
      other.getMessageIdx() === control.getMessageIdx() &&
      other.constructor.name === control.constructor.name;
  });
  if (!duplicate) controls.push(control);
}

function GetControlByParamId(id) {
  /* eslint-disable-next-line eqeqeq */
  return controls.filter(function (control) { return control.getParamIdx() == id; });
}

function GetControlById(id) {
  var found = controls.filter(function (control) {
    var element = control.getDomElement();
    return element && element.id === id;
  });
  if (found.length === 0) return null;
  return found.length === 1 ? found[0] : found;
}

function GetControlByMessageId(id) {
  /* eslint-disable-next-line eqeqeq */
  return controls.filter(function (control) { return control.getMessageIdx() == id; });
}

function GetParameterInfo(paramIdx) {
  for (var i = 0; i < parameters.length; i++) {
    /* eslint-disable-next-line eqeqeq */
    if (parameters[i].id == paramIdx) return parameters[i];
  }
  return null;
}

// A host value that is not a finite number moves nothing: converting it would turn null, "" or []
// into 0, the bottom of the range.
function OnParamChange(paramIdx, value) {
  if (typeof value !== 'number' || !isFinite(value)) return;
  GetControlByParamId(paramIdx).forEach(function (control) {
    if (control.isCaptured()) return;
    control.setInformHostOfParamChange(false);
    try {
      control.setValue(value);
      control.getDomElement().dispatchEvent(new Event('change'));
    } finally {
      control.setInformHostOfParamChange(true);
    }
  });
}
window.OnParamChange = OnParamChange;

function descriptorFromElement(element) {
  var data = element.dataset;
  return {
    id: parseInt(data.paramid, 10),
    min: data.min,
    max: data.max,
    default: data.default,
    step: data.step,
    displayType: data.displaytype,
    label: data.label || ''
  };
}

function buildMessageControl(element) {
  var data = element.dataset;
  var messageId = parseInt(data.messageid, 10);
  if (data.controltype === 'segment-meter') {
    AddControl(new iSegmentMeter({
      id: element.id, messageId: messageId, minVal: data.minval, maxVal: data.maxval,
      origin: data.origin, decayTime: data.decaytime, peakHold: data.peakhold,
      nrSegments: data.nrsegments
    }));
  } else if (data.controltype === 'vumeter') {
    AddControl(new iNeedleVUMeter({
      id: element.id, messageId: messageId, ticks: data.ticks, shape: data.shape,
      redIfAbove: data.redifabove
    }));
  }
}

var PARAMETER_WIDGETS = {
  'knob': function (id, descriptor) {
    return new iRotatingKnob({ id: id, valueId: id + '-val', param: descriptor });
  },
  'vertical-fader': function (id, descriptor) {
    return new iVerticalFader({ id: id, valueId: id + '-val', param: descriptor });
  },
  'switch': function (id, descriptor) { return new iSwitch({ id: id, param: descriptor }); },
  'radio': function (id, descriptor) { return new iRadio({ id: id, param: descriptor }); },
  'draggable-input': function (id, descriptor) {
    return new iDraggableInput({ id: id, param: descriptor });
  },
  'select': function (id, descriptor) { return new iSelect({ id: id, param: descriptor }); }
};

function SetupControls() {
  if (controls.length > 0) return;
  document.querySelectorAll('[data-messageid]').forEach(buildMessageControl);
  document.querySelectorAll('[data-paramid]').forEach(function (element) {
    var make = PARAMETER_WIDGETS[element.dataset.controltype];
    if (make) AddControl(make(element.id, descriptorFromElement(element)));
  });
  window.dispatchEvent(new CustomEvent('ControlSetup'));
}

function NotifyDOMReady() {
  var message = { msg: 'JSREADY' };
  if (typeof window.IPlugDocumentId === 'string') message.documentId = window.IPlugDocumentId;
  sendToNative(message);
}

if (document.readyState === 'loading') {
  document.addEventListener('DOMContentLoaded', NotifyDOMReady, { once: true });
} else {
  NotifyDOMReady();
}

// Right-click on a parameter control asks native code for the host's menu of that parameter. The
// host places its menu in the web view, so the pointer goes as a position in the view: relative
// to the document it would be off by the scroll distance once a narrow window scrolls.
document.addEventListener('contextmenu', function (event) {
  var paramIdx = -1;
  for (var node = event.target; node && node !== document; node = node.parentNode) {
    if (node.nodeType !== 1) continue;
    if (node.getAttribute('data-vst3-contextmenu') === '0') return;
    if (node._iControlInstance) {
      paramIdx = node._iControlInstance.getParamIdx();
      break;
    }
    if (node.hasAttribute('data-paramid')) {
      paramIdx = parseInt(node.getAttribute('data-paramid'), 10);
      break;
    }
  }
  if (!(paramIdx >= 0)) return;
  event.preventDefault();
  window.CTXMFUI(paramIdx, event.clientX, event.clientY, window.devicePixelRatio || 1);
});

// Web views without size observation get a polling replacement with the same interface.
if (typeof window.ResizeObserver !== 'function') {
  window.ResizeObserver = function (callback) {
    var observed = [];
    var timer = null;
    var self = this;
    function entryFor(element) {
      var width = element.offsetWidth;
      var height = element.offsetHeight;
      return { target: element, contentRect: { width: width, height: height, top: 0, left: 0,
        bottom: height, right: width, x: 0, y: 0 } };
    }
    function poll() {
      var changed = [];
      observed.forEach(function (record) {
        var width = record.element.offsetWidth;
        var height = record.element.offsetHeight;
        if (width !== record.width || height !== record.height) {
          record.width = width;
          record.height = height;
          changed.push(entryFor(record.element));
        }
      });
      if (changed.length) callback(changed, self);
    }
    function stopWhenEmpty() {
      if (observed.length === 0 && timer !== null) {
        clearInterval(timer);
        timer = null;
      }
    }
    this.observe = function (element) {
      if (observed.some(function (record) { return record.element === element; })) return;
      observed.push({ element: element, width: element.offsetWidth,
        height: element.offsetHeight });
      callback([entryFor(element)], self);
      if (timer === null) timer = setInterval(poll, 200);
    };
    this.unobserve = function (element) {
      observed = observed.filter(function (record) { return record.element !== element; });
      stopWhenEmpty();
    };
    this.disconnect = function () {
      observed = [];
      stopWhenEmpty();
    };
  };
}
