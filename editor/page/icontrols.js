// Widget library: page elements bound to plug-in parameters. Every widget holds its parameter's
// value normalised to 0..1, maps it to the parameter's units by its display type, renders it,
// sends user changes with SPVFUI and follows host changes delivered by OnParamChange.
/* exported iButton, iRadio, iText, iSegmentMeter, iNeedleVUMeter */

function clamp(value, low, high) {
  return Math.min(high, Math.max(low, value));
}

// Random base-36 characters, always as many as asked for.
function randomBase36(length) {
  var text = '';
  while (text.length < length) text += Math.floor(Math.random() * 36).toString(36);
  return text;
}

function pixels(style, name) {
  var value = parseFloat(String(style[name]).replace('px', ''));
  return isFinite(value) ? value : 0;
}

var DISPLAY_TYPES = {
  1: {
    plain: function (v, min, max) {
      var m = Math.max(min, 0.000001);
      return Math.exp(Math.log(m) + v * Math.log(max / m));
    },
    normalized: function (x, min, max) {
      var m = Math.max(min, 0.000001);
      return (Math.log(x) - Math.log(m)) / Math.log(max / m);
    }
  },
  3: {
    plain: function (v, min, max) { return min + Math.pow(v, 0.5) * (max - min); },
    normalized: function (x, min, max) { return Math.pow((x - min) / (max - min), 2); }
  },
  4: {
    plain: function (v, min, max) { return min + Math.pow(v, 2) * (max - min); },
    normalized: function (x, min, max) { return Math.pow((x - min) / (max - min), 0.5); }
  },
  5: {
    plain: function (v, min, max) { return min + Math.pow(v, 0.3) * (max - min); },
    normalized: function (x, min, max) { return Math.pow((x - min) / (max - min), 1 / 0.3); }
  },
  6: {
    plain: function (v, min, max) { return min + Math.pow(v, 3) * (max - min); },
    normalized: function (x, min, max) { return Math.pow((x - min) / (max - min), 1 / 3); }
  }
};
var LINEAR = {
  plain: function (v, min, max) { return min + (max - min) * v; },
  normalized: function (x, min, max) { return (x - min) / (max - min); }
};

class iControl {
  constructor(options) {
    options = options || {};
    this.element = document.getElementById(options.id);
    if (this.element) this.element._iControlInstance = this;
    var style = this.element ? getComputedStyle(this.element) : {};
    this.width = pixels(style, 'width');
    this.height = pixels(style, 'height');
    this.left = pixels(style, 'left');
    this.top = pixels(style, 'top');
    this.captured = false;
    this.informHost = true;
    this.paramIdx = -1;
    this.uniqueId = 'control_' + Date.now() + '_' + randomBase36(9);
    this.min = 0;
    this.max = 1;
    this.default = 0;
    this.value = 0;
    this.step = 10;
    this.stepRaw = 0;
    this.displayType = 0;
    this.label = '';
    this.changeCallback = function () {};
    this.suppressDomChange = false;
    this.rafPending = false;
    this.pendingValue = null;
    this.deferWhileCaptured = true;
    this.dragThresholdFactor = 0.25;
    this.receiveMessage = options.messageId === undefined ? -1 : options.messageId;
    this.disabled = false;
    if (options.param) {
      this.paramIdx = parseInt(options.param.id, 10);
      this.takeDescriptor(options.param);
      this.value = this.toNormalized(this.default);
    }
    this.observeSize();
  }

  takeDescriptor(descriptor) {
    var min = Number(descriptor.min);
    var max = Number(descriptor.max);
    var def = Number(descriptor.default);
    var step = Number(descriptor.step);
    var type = parseInt(descriptor.displayType, 10);
    if (isFinite(min)) this.min = min;
    if (isFinite(max)) this.max = max;
    if (isFinite(def)) this.default = def;
    this.stepRaw = isFinite(step) && step > 0 ? step : 0;
    this.step = this.stepRaw > 0 ? 1 / this.stepRaw : 1;
    this.displayType = isFinite(type) ? type : 0;
    this.label = descriptor.label === undefined ? '' : String(descriptor.label);
  }

  mapping() {
    return DISPLAY_TYPES[this.displayType] || LINEAR;
  }

  fromNormalized(v) {
    return this.mapping().plain(v, this.min, this.max);
  }

  toNormalized(x) {
    return this.mapping().normalized(x, this.min, this.max);
  }

  setParamData(descriptor) {
    this.takeDescriptor(descriptor);
    this.value = clamp(this.toNormalized(this.default), 0, 1);
    this.redraw();
  }

  redraw() {
    this.changeCallback(this.fromNormalized(this.value));
  }

  getValue() { return this.value; }
  getParamIdx() { return this.paramIdx; }
  getMessageIdx() { return this.receiveMessage; }
  setMessageIdx(index) { this.receiveMessage = index; }
  getDomElement() { return this.element; }
  setCaptured(captured) { this.captured = !!captured; }
  isCaptured() { return this.captured; }
  setInformHostOfParamChange(inform) { this.informHost = !!inform; }
  setChangeCallback(callback) { this.changeCallback = callback; }
  setDefault(value) { this.default = value; }
  getDefault() { return this.default; }
  isDisabled() { return this.disabled; }

  setDisabled(disabled) {
    this.disabled = !!disabled;
    if (this.element) this.element.classList.toggle('disabled', this.disabled);
  }

  // The smallest change accepted while dragging: a quarter of one parameter step (none for a
  // parameter without a step).
  dragThreshold() {
    if (!this.captured || !(this.stepRaw > 0) || this.max === this.min) return 0;
    var stepRaw = this.step > 0 && isFinite(this.step) ? 1 / this.step : this.stepRaw;
    var next = clamp(this.fromNormalized(this.value) + stepRaw, this.min, this.max);
    return Math.abs(this.toNormalized(next) - this.value) * this.dragThresholdFactor;
  }

  setValue(v) {
    if (typeof v !== 'number' || !isFinite(v)) return;
    v = clamp(v, 0, 1);
    if (Math.abs(v - this.value) >= this.dragThreshold() && v !== this.value) {
      this.value = v;
      this.pendingValue = v;
    }
    if (this.captured && this.deferWhileCaptured) {
      if (!this.rafPending) {
        this.rafPending = true;
        var self = this;
        requestAnimationFrame(function () {
          self.rafPending = false;
          self.flushPending();
        });
      }
      return;
    }
    this.flushPending();
  }

  flushPending() {
    if (this.pendingValue === null) return;
    this.pendingValue = null;
    this.flush();
  }

  flush() {
    if (this.informHost && this.paramIdx >= 0 && typeof window.SPVFUI === 'function') {
      window.SPVFUI(this.paramIdx, this.value);
    }
    this.render();
    this.changeCallback(this.fromNormalized(this.value));
    if (this.dispatchesChange() && this.element) {
      this.element.dispatchEvent(new Event('change'));
    }
    this.suppressDomChange = false;
    if (this.informHost && this.paramIdx >= 0 && typeof GetControlByParamId === 'function') {
      var value = this.value;
      var self = this;
      GetControlByParamId(this.paramIdx).forEach(function (other) {
        if (other === self) return;
        other.setInformHostOfParamChange(false);
        other.suppressDomChange = true;
        try {
          other.setValue(value);
        } finally {
          other.suppressDomChange = false;
          other.setInformHostOfParamChange(true);
        }
      });
    }
  }

  dispatchesChange() {
    return !this.suppressDomChange;
  }

  // Shows the current value; each widget kind draws itself.
  render() {}

  resetToDefault() {
    this.setValue(this.toNormalized(this.default));
  }

  installDoubleClickReset() {
    var self = this;
    this.element.addEventListener('dblclick', function (event) {
      event.stopPropagation();
      self.resetToDefault();
    });
  }

  observeSize() {
    if (!this.element) return;
    var self = this;
    var rerender = function () {
      if (self.element.offsetParent !== null) self.render();
    };
    if (typeof window.ResizeObserver === 'function') {
      new ResizeObserver(rerender).observe(this.element);
    } else {
      window.addEventListener('resize', rerender);
      document.addEventListener('transitionend', rerender);
      document.addEventListener('animationend', rerender);
    }
  }

  plainText() {
    var x = this.fromNormalized(this.value);
    var rounded = Math.round(x * this.step) / this.step;
    var decimals = this.stepRaw > 0 && this.stepRaw < 1
      ? Math.min(6, Math.ceil(-Math.log10(this.stepRaw) - 1e-9)) : 0;
    return rounded.toFixed(decimals);
  }
}

// A mouse that moves with its primary button up has been released, perhaps outside the window
// where the page never hears of the release.
function movedWithoutButton(event) {
  return event.type === 'mousemove' && !(event.buttons & 1);
}

// Page-wide record of the draggable widget being dragged.
var iDragRegistry = (function () {
  var activeId = null;
  var activatingPress = null;
  function widgets() {
    return typeof controls !== 'undefined' ? controls : [];
  }
  function release(control) {
    control.setCaptured(false);
    control.element.classList.remove('captured-control');
    if (document.activeElement === control.element) control.element.blur();
  }
  function resetAll() {
    widgets().forEach(function (control) {
      var element = control.getDomElement();
      if (!element || !control.isCaptured()) return;
      if (element.classList.contains('draggable-input') ||
          element.classList.contains('eq-control-point')) {
        release(control);
      }
    });
    activeId = null;
  }
  // The press that made a widget active leaves it captured, so a number input drags as well.
  document.addEventListener('mousedown', function (event) {
    if (activeId !== null && event !== activatingPress) resetAll();
  });
  document.addEventListener('mouseup', function (event) {
    if (activeId === null) return;
    var target = event.target;
    var onInput = target && target.classList && target.classList.contains('draggable-input') &&
      target._iControlInstance;
    if (!onInput) resetAll();
  });
  return {
    activate: function (id, press) {
      resetAll();
      activeId = id;
      activatingPress = press;
    },
    reset: function (id) {
      widgets().forEach(function (control) {
        if (control.uniqueId === id && control.isCaptured()) release(control);
      });
      if (activeId === id) activeId = null;
    },
    resetAll: resetAll,
    activeId: function () { return activeId; }
  };
})();

class iDraggable extends iControl {
  constructor(options) {
    super(options);
    this.gearing = 4;
    this.startY = -1;
    this.dragValue = this.value;
    this.moved = false;
    var self = this;
    var element = this.element;
    element.addEventListener('mouseenter', function () {
      if (!self.captured && !self.disabled) element.style.cursor = 'ns-resize';
    });
    element.addEventListener('mouseleave', function () { element.style.cursor = 'initial'; });
    this.wheelHandler = function (event) { self.onWheel(event); };
    this.installWheel();
    this.pressHandler = function (event) { self.onPress(event); };
    element.addEventListener('mousedown', this.pressHandler);
    this.installTouchStart();
    document.addEventListener('mousemove', function (event) { self.onMove(event); });
    element.addEventListener('touchend', function (event) { self.onRelease(event); });
    document.addEventListener('mouseup', function (event) { self.onRelease(event); });
    new MutationObserver(function () {
      var style = getComputedStyle(element);
      self.height = pixels(style, 'height');
      self.width = pixels(style, 'width');
      self.left = pixels(style, 'left');
      self.top = pixels(style, 'top');
    }).observe(element, { attributes: true, subtree: true });
  }

  releasesOnOwnSelect(target) {
    var box = this.valueInput;
    return !!(box && box.tagName === 'SELECT' && target && target.nodeType === 1 &&
      box.contains(target));
  }

  installWheel() {
    this.element.addEventListener('wheel', this.wheelHandler, { passive: false });
  }

  installTouchStart() {
    this.element.addEventListener('touchstart', this.pressHandler, { passive: true });
  }

  // Whether the pointer has moved the value since the last press.
  movedSincePress() {
    return this.moved;
  }

  // Shift is read from each event, so key repeat or a lost keyup cannot leave fine mode stuck.
  effectiveGearing(event) {
    return this.gearing * (event && event.shiftKey ? 4 : 1);
  }

  onWheel(event) {
    if (this.disabled) return;
    event.preventDefault();
    this.setValue(this.value - (event.deltaY / 100) * 0.05 / this.effectiveGearing(event));
  }

  pointerY(event) {
    if (event.changedTouches && event.changedTouches.length) return event.changedTouches[0].clientY;
    if (event.touches && event.touches.length) return event.touches[0].clientY;
    return (event.buttons & 1) || event.type === 'mousedown' && event.button === 0
      ? event.clientY : -1;
  }

  onPress(event) {
    if (this.disabled) return;
    iDragRegistry.activate(this.uniqueId, event);
    var self = this;
    controls.forEach(function (other) {
      if (other !== self && other.isCaptured()) {
        other.setCaptured(false);
        if (other.element) other.element.classList.remove('captured-control');
      }
    });
    this.startY = this.pointerY(event);
    this.dragValue = this.value;
    this.moved = false;
    this.setCaptured(true);
    this.element.classList.add('captured-control');
  }

  onMove(event) {
    if (!this.captured) return;
    if (movedWithoutButton(event)) {
      this.onRelease(event);
      return;
    }
    var y = this.pointerY(event);
    if (event.cancelable) event.preventDefault();
    if (y < 0 || this.startY < 0) {
      this.startY = y;
      return;
    }
    var height = this.element.offsetHeight || this.height || 1;
    var change = (this.startY - y) / height * 0.5 / this.effectiveGearing(event);
    this.startY = y;
    if (change !== 0) this.moved = true;
    // Moves below the threshold add up until together they pass it.
    this.dragValue = clamp(this.dragValue + change, 0, 1);
    this.setValue(this.dragValue);
  }

  // A release ends the drag wherever it happens, except on the widget's own select value box
  // (choosing from that list is not the end of a drag).
  onRelease(event) {
    if (this.disabled || this.releasesOnOwnSelect(event.target)) return;
    if (!this.captured) return;
    this.setCaptured(false);
    this.element.classList.remove('captured-control');
    if (document.activeElement && document.activeElement !== document.body) {
      document.activeElement.blur();
    }
    this.element.blur();
    this.flushPending();
  }
}

// A value field shows the widget's value unless the user is typing in it, and remembers the
// number it showed: leaving a field untouched must not write the parameter (the host would record
// an edit the user never made).
function showInField(field, text) {
  if (document.activeElement === field) return;
  field.value = text;
  field.shownNumber = parseFloat(text);
}

// The number typed into a value field, or null when it is no number or the one the field showed.
function typedChange(field) {
  var typed = parseFloat(field.value);
  return isFinite(typed) && typed !== field.shownNumber ? typed : null;
}

// Value inputs of the fader and the knobs: click selects, blur and Enter commit the typed text.
function bindValueInput(control, input) {
  if (!input || input.tagName === 'SELECT') return;
  input.addEventListener('click', function () { input.select(); });
  var commit = function () {
    var typed = typedChange(input);
    if (typed !== null) control.setValue(control.toNormalized(typed));
    control.render();
  };
  input.addEventListener('blur', commit);
  input.addEventListener('keydown', function (event) {
    if (event.key !== 'Enter') return;
    commit();
    input.blur();
  });
}

class iVerticalFader extends iDraggable {
  constructor(options) {
    super(options);
    this.gearing = 0.5;
    this.faderDocument = this.element.tagName === 'OBJECT' && this.element.contentDocument
      ? this.element.contentDocument : this.element;
    this.cursor = this.faderDocument.querySelector('.cursor');
    this.valueInput = document.getElementById(options.valueId || options.id + '-val');
    bindValueInput(this, this.valueInput);
    this.installDoubleClickReset();
    var self = this;
    window.addEventListener('resize', function () { self.render(); });
    this.render();
  }

  render() {
    if (this.cursor) {
      var travel = this.element.clientHeight - this.cursor.offsetHeight;
      var offset = Math.max(0, travel) * this.value;
      this.cursor.style.transform = 'translate(-50%, ' + (-offset) + 'px)';
    }
    if (this.valueInput) showInField(this.valueInput, this.plainText());
  }
}

class iRotatingKnob extends iDraggable {
  constructor(options) {
    super(options);
    this.rotator = this.element.querySelector('.rotator');
    this.valueInput = document.getElementById(options.valueId || options.id + '-val');
    this.gearing = 2;
    var self = this;
    if (this.valueInput && this.valueInput.tagName === 'SELECT') {
      this.gearing = 1;
      this.dragThresholdFactor = 0;
      this.valueInput.addEventListener('change', function () {
        self.setValue(self.toNormalized(parseFloat(self.valueInput.value)));
      });
    } else {
      bindValueInput(this, this.valueInput);
    }
    this.installDoubleClickReset();
    this.render();
  }

  angle() {
    return clamp(-135 + 270 * this.value, -135, 135);
  }

  render() {
    if (this.rotator) this.rotator.style.transform = 'rotate(' + this.angle() + 'deg)';
    if (this.valueInput) {
      showInField(this.valueInput, this.valueInput.tagName === 'SELECT'
        ? String(Math.round(this.fromNormalized(this.value))) : this.plainText());
    }
  }
}

class iDraggableInput extends iDraggable {
  constructor(options) {
    super(options);
    var self = this;
    var input = this.element;
    input.addEventListener('click', function (event) {
      if (event.detail > 0) input.select();
    });
    input.addEventListener('blur', function () { self.commitText(); });
    input.addEventListener('keydown', function (event) {
      if (event.key !== 'Enter') return;
      self.commitText();
      input.blur();
    });
    document.addEventListener('touchmove', function (event) {
      if (!self.captured) return;
      var touch = event.changedTouches[0];
      if (Math.abs(touch.clientX - self.touchStartX) > 5 ||
          Math.abs(touch.clientY - self.touchStartFirstY) > 5) {
        self.touchMoved = true;
      }
      self.onMove(event);
    }, { passive: false });
    input.addEventListener('touchend', function () {
      if (!self.touchMoved && Date.now() - self.touchStartTime < 200) {
        input.focus();
        setTimeout(function () { input.select(); }, 10);
      }
    });
    this.render();
  }

  // A mouse press neither places a caret nor starts a text selection: it may begin a drag. A
  // click still selects the field's text, which focuses it, for typing.
  onPress(event) {
    if (event.type === 'mousedown' && !this.disabled) event.preventDefault();
    super.onPress(event);
  }

  installTouchStart() {
    var self = this;
    this.element.addEventListener('touchstart', function (event) {
      event.preventDefault();
      var touch = event.changedTouches[0];
      self.touchStartTime = Date.now();
      self.touchStartX = touch.clientX;
      self.touchStartFirstY = touch.clientY;
      self.touchMoved = false;
      self.onPress(event);
    }, { passive: false });
  }

  inputLimits() {
    var low = parseFloat(this.element.getAttribute('min'));
    var high = parseFloat(this.element.getAttribute('max'));
    return { low: isFinite(low) ? low : -Infinity, high: isFinite(high) ? high : Infinity };
  }

  commitText() {
    var typed = typedChange(this.element);
    if (typed !== null) {
      var limits = this.inputLimits();
      this.setValue(this.toNormalized(clamp(typed, limits.low, limits.high)));
    }
    this.render();
  }

  render() {
    showInField(this.element, this.plainText());
  }
}

class iSwitch extends iControl {
  constructor(options) {
    super(options);
    var self = this;
    this.element.addEventListener('click', function (event) {
      event.stopPropagation();
      if (self.disabled) return;
      self.setValue(self.value >= 0.5 ? 0 : 1);
      self.element.blur();
    });
    this.render();
  }

  render() {
    var on = this.value === 1;
    if (this.element.type === 'checkbox') this.element.checked = on;
    else this.element.classList.toggle('on', on);
    var point = this.element.closest('.eq-control-point');
    if (point) {
      if (this.element.classList.contains('mute')) point.classList.toggle('is-muted', on);
      if (this.element.classList.contains('solo')) point.classList.toggle('is-solo', on);
    }
  }
}

class iButton extends iControl {
  constructor(options) {
    super(options);
    var self = this;
    this.element.addEventListener('click', function () {
      if (self.disabled) return;
      self.setValue(1);
      self.setValue(0);
    });
  }
}

class iSelect extends iControl {
  constructor(options) {
    super(options);
    var self = this;
    this.element.addEventListener('change', function () {
      // A disabled widget keeps its value, and its list shows that value again.
      if (self.disabled) {
        self.render();
        return;
      }
      var plain = parseFloat(self.element.value);
      if (!isFinite(plain)) return;
      self.setValue(self.toNormalized(plain));
      self.element.blur();
    });
    this.render();
  }

  // The list's own change event is the only DOM change a select produces.
  dispatchesChange() {
    return false;
  }

  render() {
    var wanted = String(Math.round(this.fromNormalized(this.value)));
    if (this.element.value !== wanted) this.element.value = wanted;
  }
}

class iRadio extends iControl {
  constructor(options) {
    super(options);
    var self = this;
    var name = this.element.getAttribute('name');
    this.inputs = name ? Array.from(document.querySelectorAll('input[name="' + name + '"]'))
      : [this.element];
    this.inputs.forEach(function (input) {
      input._iControlInstance = self;
      if (input.labels) {
        Array.from(input.labels).forEach(function (label) { label._iControlInstance = self; });
      }
      input.addEventListener('click', function () {
        if (self.disabled) return;
        self.setValue(self.toNormalized(parseFloat(input.value)));
      });
    });
    this.render();
  }

  render() {
    var plain = this.fromNormalized(this.value);
    this.inputs.forEach(function (input) {
      input.checked = Math.abs(parseFloat(input.value) - plain) < 1e-9;
    });
  }
}

class iText extends iControl {
  constructor(options) {
    super(options);
    var self = this;
    this.element.addEventListener('input', function () {
      var plain = parseFloat(self.element.value);
      if (isFinite(plain)) self.setValue(self.toNormalized(plain));
    });
  }

  render() {
    if (document.activeElement !== this.element) {
      this.element.value = String(this.fromNormalized(this.value));
    }
  }
}

class iSegmentMeter extends iControl {
  constructor(options) {
    super(options);
    var number = function (text, fallback) {
      var value = parseFloat(text);
      return isFinite(value) ? value : fallback;
    };
    this.minimum = number(options.minVal, -60);
    this.maximum = number(options.maxVal, 0);
    this.origin = number(options.origin, this.minimum);
    this.decayTime = number(options.decayTime, 100);
    this.peakHold = options.peakHold === undefined || options.peakHold === null ||
      String(options.peakHold) !== 'false';
    this.segments = Array.from(this.element.children);
    this.nrSegments = number(options.nrSegments, this.segments.length);
    this.twoSided = this.element.hasAttribute('data-twosided');
    this.level = this.minimum;
    this.peak = this.minimum;
    this.drawPending = false;
    var self = this;
    if (this.decayTime > 0) {
      setInterval(function () {
        if (self.level > self.minimum) {
          self.level = Math.max(self.minimum, self.level - 1);
          self.scheduleDraw();
        }
      }, this.decayTime);
    }
    setInterval(function () {
      self.peak = self.minimum;
      self.scheduleDraw();
    }, 3000);
  }

  setValue(v) {
    var value = Math.floor(Number(v));
    if (!isFinite(value)) return;
    if (value > this.level || this.decayTime === 0 || this.twoSided) this.level = value;
    if (this.peakHold && value > this.peak) this.peak = value;
    this.scheduleDraw();
  }

  scheduleDraw() {
    if (this.drawPending) return;
    this.drawPending = true;
    var self = this;
    requestAnimationFrame(function () {
      self.drawPending = false;
      self.render();
    });
  }

  render() {
    var low = Math.min(this.origin, this.level);
    var high = Math.max(this.origin, this.level);
    var self = this;
    this.segments.forEach(function (segment) {
      var value = parseFloat(segment.getAttribute('data-value'));
      var lit = value >= low && value <= high;
      var peak = self.peakHold && self.peak > self.minimum && value === self.peak;
      segment.classList.toggle('meter-on', lit || peak);
    });
  }
}

class iNeedleVUMeter extends iControl {
  constructor(options) {
    super(options);
    this.ticks = options.ticks
      ? String(options.ticks).split(',').map(Number).filter(isFinite)
      : [-20, -10, -7, -5, -3, -2, -1, 0, 1, 2, 3];
    this.logarithmic = options.shape !== 'linear';
    this.redIfAbove = isFinite(parseFloat(options.redIfAbove)) ? parseFloat(options.redIfAbove) : 0;
    this.target = this.ticks[0];
    this.shown = this.ticks[0];
    this.coefficient = Math.pow(0.001, 1 / (0.3 * 60));
    this.buildSvg();
    var self = this;
    var tick = function () {
      for (var i = 0; i < 2; i++) {
        self.shown = self.target + (self.shown - self.target) * self.coefficient;
      }
      self.render();
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  }

  position(db) {
    var low = this.ticks[0];
    var high = this.ticks[this.ticks.length - 1];
    if (!this.logarithmic) return clamp((db - low) / (high - low), 0, 1);
    var power = function (x) { return Math.pow(10, x / 20); };
    return clamp((power(db) - power(low)) / (power(high) - power(low)), 0, 1);
  }

  buildSvg() {
    var ns = 'http://www.w3.org/2000/svg';
    var svg = document.createElementNS(ns, 'svg');
    svg.setAttribute('viewBox', '0 0 400 220');
    var self = this;
    this.ticks.forEach(function (db) {
      var angle = (-50 + 100 * self.position(db)) * Math.PI / 180;
      var line = document.createElementNS(ns, 'line');
      line.setAttribute('x1', String(200 + 170 * Math.sin(angle)));
      line.setAttribute('y1', String(210 - 170 * Math.cos(angle)));
      line.setAttribute('x2', String(200 + 185 * Math.sin(angle)));
      line.setAttribute('y2', String(210 - 185 * Math.cos(angle)));
      line.setAttribute('stroke', db > self.redIfAbove ? 'red' : 'currentColor');
      svg.appendChild(line);
      var label = document.createElementNS(ns, 'text');
      label.setAttribute('x', String(200 + 150 * Math.sin(angle)));
      label.setAttribute('y', String(210 - 150 * Math.cos(angle)));
      label.setAttribute('text-anchor', 'middle');
      label.setAttribute('fill', db > self.redIfAbove ? 'red' : 'currentColor');
      label.textContent = String(db);
      svg.appendChild(label);
    });
    this.needle = document.createElementNS(ns, 'line');
    this.needle.setAttribute('x1', '200');
    this.needle.setAttribute('y1', '210');
    this.needle.setAttribute('stroke', 'currentColor');
    svg.appendChild(this.needle);
    this.element.appendChild(svg);
  }

  setValue(v) {
    var value = Number(v);
    if (isFinite(value)) this.target = value;
  }

  render() {
    if (!this.needle) return;
    var angle = (-50 + 100 * this.position(this.shown)) * Math.PI / 180;
    this.needle.setAttribute('x2', String(200 + 180 * Math.sin(angle)));
    this.needle.setAttribute('y2', String(210 - 180 * Math.cos(angle)));
  }
}
