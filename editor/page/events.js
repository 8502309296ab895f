// Product script: renders the native documents (parameter metadata, instance snapshots, editor
// information) into this plug-in's editor, sends its page actions and UI mode, adds keyboard,
// touch and gesture-end handling to the sliders, runs the learning overlay and the dialogs, and
// finally releases the startup gate. Text that arrives in messages is only ever written as
// textContent or attributes.
(function () {
  'use strict';

  var PRESETS = ['Balanced', 'Vocal Upfront', 'Rhythm Focus', 'Guitar Heavy', 'Synth Focus',
    'Acoustic / Keys Focus', 'Backing Lift', 'Instrumental', 'Low-End Focus'];
  var SOURCES = ['Other', 'Kick', 'Snare', 'Bass', 'Lead Vocal', 'Backing Vocals', 'Guitar',
    'Synth', 'Keyboards', 'Drums', 'Claps', 'Cymbals'];
  var TRACK_TYPES = ['Auto', 'Kick', 'Snare', 'Bass', 'Lead Vocal', 'Backing Vocals', 'Guitar',
    'Synth', 'Keyboards', 'Other', 'Drums', 'Claps', 'Cymbals'];
  var SLIDER_IDS = ['kOutputGain'].concat(SOURCES.map(function (name, i) {
    return 'kSourceOffset' + i;
  }));
  var VALUE_INPUT_IDS = SLIDER_IDS.map(function (id) { return id + '-val'; });
  var TRACK_TYPE_PARAM = 9;
  var THRESHOLD_PARAM = 10;
  var OFFSET_PARAMS = [11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23];
  var PAGE_ACTION_TAG = -910;
  var THEME_TAG = 999;
  var EDITOR_INFO_TAG = -2;
  var TRACK_TYPE_CONFIRM_MS = 4000;
  var RESET_PENDING_MS = 1500;
  var UNSUPPORTED_TYPE_EDIT = 'Update the plugin and restart the DAW to edit remote track types.';
  var SUPPORTED_TYPE_EDIT =
    'Track Type edits affect only the selected instance. No new Learn. Same host process only.';

  var state = {
    instances: [],
    localID: 0,
    pendingResetGroup: 0,
    pendingResetInstance: false,
    theme: 2,
    nativeParameterIDs: new Set(),
    nativeTrackTypeCount: 0,
    requestedSnapshot: false,
    canEditInstanceTrackType: null,
    pendingTrackTypes: new Map(),
    progressDismissed: false,
    progressManual: false,
    progressAutoClosing: false,
    overlayShown: false,
    previousLocal: null,
    chipsKey: null,
    cardsKey: null,
    resetConfirmGroup: 0,
    resetConfirmScope: '',
    resetTrigger: null
  };

  function byId(id) {
    return document.getElementById(id);
  }

  function setText(element, text) {
    if (element && element.textContent !== text) element.textContent = text;
  }

  function make(tag, className, text) {
    var element = document.createElement(tag);
    if (className) element.className = className;
    if (text !== undefined) element.textContent = text;
    return element;
  }

  function isFiniteNumber(v) {
    return typeof v === 'number' && isFinite(v);
  }

  function number(v, unit) {
    return isFiniteNumber(v) ? v.toFixed(2) + (unit || '') : '\u2014';
  }

  function instanceName(record) {
    return record.trackName ? String(record.trackName) : 'Instance #' + record.logID;
  }

  function plural(n) {
    return n === 1 ? '' : 's';
  }

  function validSource(hint) {
    return Number.isInteger(hint) && hint >= 0 && hint <= 11;
  }

  function isResetting(record) {
    return !!record.resetting || record.learnState === 'resetting';
  }

  // Learned, and not being reset: what every learned count shows.
  function isLearned(record) {
    return record.ready && !isResetting(record);
  }

  function localRecord() {
    for (var i = 0; i < state.instances.length; i++) {
      if (state.instances[i].logID === state.localID) return state.instances[i];
    }
    return null;
  }

  function findInstance(logID) {
    return state.instances.find(function (record) { return record.logID === logID; }) || null;
  }

  function decodePayload(payload) {
    try {
      var binary = atob(String(payload));
      var bytes = new Uint8Array(binary.length);
      for (var i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
      return JSON.parse(new TextDecoder().decode(bytes));
    } catch (e) {
      return undefined;
    }
  }

  function sendAction(action) {
    window.SAMFUI(PAGE_ACTION_TAG, -1, JSON.stringify(action));
  }

  function modal(id) {
    return bootstrap.Modal.getOrCreateInstance(byId(id));
  }

  // Status texts.

  function statusLabel(record) {
    if (isResetting(record)) return { label: 'Resetting', cls: 'is-waiting' };
    if (record.ready && record.applied) return { label: 'Applied', cls: 'is-applied' };
    if (record.ready) return { label: 'Waiting for group', cls: 'is-ready' };
    switch (record.learnState) {
      case 'analyzing': return { label: 'Analyzing track', cls: 'is-learning' };
      case 'learn failed': return { label: 'Learn failed', cls: 'is-learning' };
      case 'stopped': return { label: 'Stopped', cls: 'is-stopped' };
      case 'waiting audio': return { label: 'Waiting for audio', cls: 'is-learning' };
      default: return { label: 'Learning \u2014 on Stop', cls: 'is-learning' };
    }
  }

  function manualType(record) {
    return Number.isInteger(record.trackType) && record.trackType >= 1 && record.trackType <= 12;
  }

  function sourceStatus(record) {
    if (manualType(record)) return 'Manual type: ' + TRACK_TYPES[record.trackType];
    if (validSource(record.sourceHint)) return 'Auto recognized as: ' + SOURCES[record.sourceHint];
    return 'Auto: waiting for audio classification';
  }

  function stageOf(record) {
    if (isResetting(record)) return { key: 'resetting', label: 'Resetting', symbol: '\u21BB' };
    if (record.ready && record.applied) return { key: 'applied', label: 'Applied', symbol: '\u2713' };
    if (record.ready) return { key: 'ready', label: 'Learned', symbol: '\u2713' };
    if (record.learnState === 'learn failed') {
      return { key: 'failed', label: 'Needs attention', symbol: '!' };
    }
    if (record.learnState === 'analyzing') {
      if (/queued for offline analysis/i.test(String(record.lastReason || ''))) {
        return { key: 'queued', label: 'Queued', symbol: '\u25F7' };
      }
      return { key: 'analyzing', label: 'Analyzing', symbol: '\u25CC' };
    }
    if (record.learnState === 'stopped') return { key: 'stopped', label: 'Stopped', symbol: '\u2161' };
    if (record.learnState === 'waiting audio') {
      return { key: 'waiting', label: 'Waiting for audio', symbol: '\u00B7' };
    }
    return { key: 'capturing', label: 'Capturing', symbol: '\u223F' };
  }

  // Sender filter: only parameters that native code announced leave the page.

  function installSenderFilter() {
    var sendValue = window.SPVFUI;
    var endGesture = window.EPCFUI;
    var hostMenu = window.CTXMFUI;
    var announced = function (id) {
      return Number.isInteger(id) && state.nativeParameterIDs.has(id);
    };
    window.SPVFUI = function (paramIdx, value) {
      if (!announced(paramIdx) || !isFiniteNumber(value) || value < 0 || value > 1) return;
      sendValue(paramIdx, value);
    };
    window.EPCFUI = function (paramIdx) {
      if (announced(paramIdx)) endGesture(paramIdx);
    };
    window.CTXMFUI = function (paramIdx, x, y, dpr, ctrlTag) {
      if (paramIdx === -1 || announced(paramIdx)) hostMenu(paramIdx, x, y, dpr, ctrlTag);
    };
  }

  // UI mode.

  var darkScheme = window.matchMedia ? window.matchMedia('(prefers-color-scheme: dark)') : null;

  function applyTheme(mode) {
    mode = Number(mode);
    state.theme = Number.isInteger(mode) && mode >= 0 && mode <= 2 ? mode : 0;
    var dark = state.theme === 2 || (state.theme === 0 && !!darkScheme && darkScheme.matches);
    document.documentElement.setAttribute('data-bs-theme', dark ? 'dark' : 'light');
    byId('dark').value = String(state.theme);
  }

  // Native documents.

  function applyMetadata(doc) {
    var ids = new Set();
    var trackTypeCount = 0;
    doc.params.forEach(function (descriptor) {
      var id = Number(descriptor && descriptor.id);
      if (!Number.isInteger(id)) return;
      ids.add(id);
      if (id === TRACK_TYPE_PARAM && Number.isInteger(descriptor.max)) {
        trackTypeCount = Math.min(13, descriptor.max + 1);
      }
    });
    state.nativeParameterIDs = ids;
    state.nativeTrackTypeCount = trackTypeCount;
    Array.from(byId('kTrackType').options).forEach(function (option) {
      option.disabled = Number(option.value) >= trackTypeCount;
    });
    var offsetsUsable = OFFSET_PARAMS.every(function (id) { return ids.has(id); });
    var area = byId('type-offset-area');
    if (offsetsUsable) area.removeAttribute('inert');
    else area.setAttribute('inert', '');
    byId('kOffsetType').disabled = !offsetsUsable;
    SLIDER_IDS.slice(1).forEach(function (id) {
      byId(id).setAttribute('aria-disabled', offsetsUsable ? 'false' : 'true');
      byId(id + '-val').disabled = !offsetsUsable;
    });
    byId('offset-compatibility').hidden = offsetsUsable;
    if (!state.requestedSnapshot) {
      state.requestedSnapshot = true;
      queueMicrotask(function () { sendAction({ action: 'request-snapshot' }); });
    }
  }

  function applySnapshot(doc) {
    var supported = doc.canEditInstanceTrackType === true;
    if (supported !== state.canEditInstanceTrackType) {
      state.canEditInstanceTrackType = supported;
      setText(byId('tolva-type-feedback'), supported ? SUPPORTED_TYPE_EDIT : UNSUPPORTED_TYPE_EDIT);
    }
    state.localID = doc.localID;
    state.instances = Array.isArray(doc.instances)
      ? doc.instances.filter(function (record) { return record && typeof record === 'object'; })
        .sort(function (a, b) { return a.logID - b.logID; })
      : [];
    render();
  }

  function applyEditorInfo(doc) {
    setText(byId('tolva-version'), 'Version ' + doc.version + ' \u00B7 Built on ' + doc.buildDate);
    applyTheme(doc.dark === undefined ? 2 : doc.dark);
  }

  function onArbitraryMessage(event) {
    var doc = decodePayload(event.detail.value);
    if (!doc || typeof doc !== 'object') return;
    if (doc.id === 'params' && Array.isArray(doc.params)) applyMetadata(doc);
    else if (doc.type === 'snapshot') applySnapshot(doc);
    else if (Number(event.detail.tag) === EDITOR_INFO_TAG) applyEditorInfo(doc);
  }

  // Main panels.

  function render() {
    var pending = state.instances.filter(function (record) { return !record.ready; }).length;
    setText(byId('tolva-counter'), state.instances.length + ' instances');
    var summary = byId('tolva-pending-summary');
    setText(summary, pending + ' unfinished');
    summary.classList.toggle('is-learning', pending > 0);
    summary.classList.toggle('is-ready', pending === 0);
    renderInstanceRows();
    renderGroupRows();
    renderLocal();
    syncGroupControls();
    renderOverlay();
    updateOverlay();
  }

  function localReason(record, resetting) {
    if (resetting) return 'Resetting this instance. Learn will restart at unity.';
    if (record.ready && !record.applied) {
      return 'Learn complete. Gain applies automatically when every instance in this group is ready.';
    }
    if (record.ready) return 'One global gain. No EQ applied.';
    var reason = record.lastReason ? String(record.lastReason) : '';
    if (record.learnState === 'analyzing') {
      return reason && reason !== 'transport-stop'
        ? reason : 'Playback captured. Analyzing the track in the background.';
    }
    return reason || 'Play the whole track, then stop transport to analyze.';
  }

  function renderLocal() {
    var record = localRecord();
    if (!record) return;
    setText(byId('tolva-track-name'), instanceName(record));
    var auto = byId('kTrackType').options[0];
    if (manualType(record)) setText(auto, 'Auto');
    else if (validSource(record.sourceHint)) setText(auto, 'Auto (' + SOURCES[record.sourceHint] + ')');
    else setText(auto, 'Auto (Detecting\u2026)');
    var resetting = state.pendingResetInstance || isResetting(record);
    var status = resetting ? 'Resetting' : record.ready ? 'Learn complete' : statusLabel(record).label;
    setText(byId('learning-status'), status);
    setText(byId('tolva-local-reason'), localReason(record, resetting));
    setText(byId('tolva-local-time'), number(record.playback) + ' / ' + number(record.captured, ' s'));
    setText(byId('tolva-local-gain'),
      number(record.analysisLUFS, ' LUFS') + ' / ' + number(record.effectiveGain, ' dB'));
  }

  function shownGroup() {
    return parseInt(byId('kGroupID').value, 10) || 1;
  }

  function groupMembers(group) {
    return state.instances.filter(function (record) { return record.groupID === group; });
  }

  function syncGroupControls() {
    var group = shownGroup();
    var members = groupMembers(group);
    var ready = members.filter(function (record) { return record.ready; }).length;
    var resettingCount = members.filter(isResetting).length;
    var groupPending = state.pendingResetGroup === group;
    var resetting = resettingCount > 0 || groupPending || state.pendingResetInstance;
    var local = localRecord();
    byId('tolva-reset-instance').disabled = !local || state.pendingResetInstance ||
      (!!local && state.pendingResetGroup === local.groupID) || (!!local && isResetting(local));
    byId('tolva-reset-group').disabled = members.length === 0 || resetting;
    var n = members.length;
    var help;
    if (groupPending || (n > 0 && resettingCount === n)) {
      help = 'Resetting Learn for ' + n + ' instance' + plural(n) + '. Learn restarts at unity.';
    } else if (resetting) {
      help = 'Waiting for instance reset. Other learned analyses are retained.';
    } else if (n === 0) {
      help = 'Every instance belongs to its selected group. Waiting for group status.';
    } else if (members.every(function (record) { return record.applied; })) {
      help = 'Group ' + group + ' auto-applied. Style changes recalculate automatically.';
    } else if (ready === n) {
      help = 'All ' + n + ' instances are ready; applying automatically.';
    } else {
      help = ready + ' / ' + n + ' learned. Gain auto-applies when every instance in this group is ready.';
    }
    setText(byId('tolva-group-help'), help);
  }

  // Accessible values, offset visibility and bypass state, after every parameter change.

  function refreshAccessibleValues() {
    var offsetType = byId('kOffsetType').value;
    document.querySelectorAll('[data-offset-source]').forEach(function (element) {
      element.hidden = element.getAttribute('data-offset-source') !== offsetType;
    });
    SLIDER_IDS.forEach(function (id) {
      var control = controlFor(id);
      if (!control) return;
      var plain = control.fromNormalized(control.getValue());
      var element = byId(id);
      element.setAttribute('aria-valuenow', String(plain));
      element.setAttribute('aria-valuetext', plain.toFixed(2) + ' dB');
    });
    var bypass = byId('btn-bypass');
    var on = bypass.classList.contains('on');
    bypass.setAttribute('aria-pressed', on ? 'true' : 'false');
    document.body.classList.toggle('bypass-on', on);
    syncGroupControls();
  }

  function controlFor(id) {
    var found = GetControlById(id);
    return Array.isArray(found) ? found[0] : found;
  }

  function nextFrame(callback) {
    requestAnimationFrame(callback);
  }

  // A drag's gesture ends on the next frame after its release: a mouse release, a touch end, or
  // a mouse that moves with no button held (the release was lost outside the window). These
  // listeners run before the widget's own, while it is still captured.
  function installDragEnd(element, paramIdx, dragging) {
    var endIfDragging = function () {
      if (dragging()) nextFrame(function () { window.EPCFUI(paramIdx); });
    };
    document.addEventListener('mouseup', endIfDragging, true);
    document.addEventListener('mousemove', function (event) {
      if (movedWithoutButton(event)) endIfDragging();
    }, true);
    element.addEventListener('touchend', endIfDragging, true);
  }

  function installSliderAdditions(id) {
    var element = byId(id);
    var control = controlFor(id);
    if (!control) return;
    var paramIdx = control.getParamIdx();
    element.addEventListener('touchmove', function (event) {
      if (!control.isCaptured()) return;
      event.preventDefault();
      control.onMove(event);
    }, { passive: false });
    installDragEnd(element, paramIdx, function () { return control.isCaptured(); });
    element.addEventListener('dblclick', function () { window.EPCFUI(paramIdx); });
    element.addEventListener('keydown', function (event) {
      if (control.isDisabled()) return;
      var step = parseFloat(element.getAttribute('data-step'));
      var min = parseFloat(element.getAttribute('data-min'));
      var max = parseFloat(element.getAttribute('data-max'));
      var plain = control.fromNormalized(control.getValue());
      var target;
      switch (event.key) {
        case 'ArrowUp': case 'ArrowRight': target = plain + step; break;
        case 'ArrowDown': case 'ArrowLeft': target = plain - step; break;
        case 'PageUp': target = plain + 10 * step; break;
        case 'PageDown': target = plain - 10 * step; break;
        case 'Home': target = min; break;
        case 'End': target = max; break;
        default: return;
      }
      event.preventDefault();
      control.setValue(control.toNormalized(Math.min(max, Math.max(min, target))));
      window.EPCFUI(paramIdx);
      refreshAccessibleValues();
    });
  }

  // An empty or unreadable value input gets the current value back before the widget commits.
  // These listeners run before the widget's own: a gesture ends at the next frame only when the
  // commit changed the value, so a field left untouched ends none, and Enter with the blur it
  // causes ends one.
  function installEmptyInputRestore(id, endsGesture) {
    var input = byId(id);
    var beforeCommit = function () {
      var control = controlFor(id) || controlFor(id.replace(/-val$/, ''));
      if (!control) return;
      var typed = input.value.trim();
      if (typed === '' || !isFinite(Number(typed))) input.value = control.plainText();
      if (!endsGesture) return;
      var value = control.getValue();
      nextFrame(function () {
        if (control.getValue() !== value) window.EPCFUI(THRESHOLD_PARAM);
      });
    };
    input.addEventListener('blur', beforeCommit, true);
    input.addEventListener('keydown', function (event) {
      if (event.key === 'Enter') beforeCommit();
    }, true);
  }

  // A press on the Learn Threshold that moved nothing focuses it for typing, which ends its own
  // gesture when it commits.
  function installThresholdDragEnd() {
    var control = controlFor('kLearnThreshold');
    if (!control) return;
    installDragEnd(control.getDomElement(), THRESHOLD_PARAM, function () {
      return control.isCaptured() && control.movedSincePress();
    });
  }

  function onControlSetup() {
    SLIDER_IDS.forEach(installSliderAdditions);
    installThresholdDragEnd();
    document.querySelectorAll('[data-paramid]').forEach(function (element) {
      element.addEventListener('change', function () { queueMicrotask(refreshAccessibleValues); });
    });
    refreshAccessibleValues();
  }

  // Learning overlay.

  function overlayWanted() {
    var local = localRecord();
    if (!local || local.learnState === 'stopped') return false;
    return groupMembers(local.groupID).some(function (record) {
      return !record.ready || isResetting(record);
    });
  }

  function otherDialogOpen() {
    return Array.from(document.querySelectorAll('.modal')).some(function (element) {
      return element.id !== 'learning-overlay' &&
        (element.classList.contains('show') || element.style.display === 'block');
    });
  }

  function updateOverlay() {
    var wanted = overlayWanted();
    var show = (state.progressManual || (wanted && !state.progressDismissed)) && !otherDialogOpen();
    if (show) {
      if (!state.overlayShown) modal('learning-overlay').show();
    } else if (!state.progressManual && !wanted && state.overlayShown) {
      state.progressAutoClosing = true;
      modal('learning-overlay').hide();
    }
  }

  function stageTitle(key) {
    switch (key) {
      case 'failed': return 'Learn needs attention';
      case 'resetting': return 'Resetting Learn';
      case 'analyzing': case 'queued': return 'Analyzing Audio';
      case 'ready': return 'Waiting for Group';
      case 'applied': return 'Learn Complete';
      default: return 'Learning Audio';
    }
  }

  function stagePhase(key, local) {
    switch (key) {
      case 'waiting': return 'Play the whole track, then stop transport to analyze.';
      case 'capturing': return 'Capturing audio. Stop transport when the whole track has played.';
      case 'queued': return 'Capture complete. Waiting for an offline analysis slot.';
      case 'analyzing':
        return 'Analyzing the captured track. Queued instances follow automatically.';
      case 'resetting': return 'Clearing this Learn. Playback will start a new capture at unity.';
      case 'failed':
        return local.lastReason ? String(local.lastReason) : 'Hide progress, then reset Learn to retry.';
      case 'ready': {
        var members = groupMembers(local.groupID);
        var learned = members.filter(isLearned).length;
        return 'This track is learned. Waiting for Group ' + local.groupID + ' (' + learned + '/' +
          members.length + ' learned).';
      }
      case 'applied': return 'This group is applied. Other groups learn independently.';
      case 'stopped': return 'Learn is stopped. Hide progress to access controls.';
      default: return 'Play the whole track, then stop transport to analyze.';
    }
  }

  function noteRestart(local) {
    var previous = state.previousLocal;
    if (local && previous) {
      var restarted = local.logID !== previous.logID || local.groupID !== previous.groupID ||
        (previous.ready && !local.ready) || (!isResetting(previous) && isResetting(local)) ||
        (isFiniteNumber(local.playback) && isFiniteNumber(previous.playback) &&
          local.playback < previous.playback);
      if (restarted) state.progressDismissed = false;
    }
    state.previousLocal = local ? Object.assign({}, local) : null;
  }

  function renderOverlay() {
    var local = localRecord();
    var stage = local ? stageOf(local).key : 'waiting';
    noteRestart(local);
    var total = state.instances.length;
    var learned = state.instances.filter(isLearned).length;
    var failed = state.instances.filter(function (record) {
      return stageOf(record).key === 'failed';
    }).length;
    setText(byId('tolva-learn-summary'), total === 0 ? 'Waiting for plugin status.'
      : learned + ' / ' + total + ' learned' + (failed > 0 ? ' \u00B7 ' + failed + ' need attention' : ''));
    setText(byId('tolva-learn-title'), stageTitle(stage));
    setText(byId('tolva-learn-phase'), local ? stagePhase(stage, local) : 'Waiting for plugin status.');
    setText(byId('tolva-learn-help'), stage === 'analyzing' || stage === 'queued'
      ? 'Whole-track analysis may take minutes. Hide progress to access controls; Learn continues.'
      : 'Play the whole track, then stop transport. Hide progress to access controls; Learn continues.');
    var progress = byId('tolva-learn-count');
    progress.max = Math.max(1, total);
    progress.value = learned;
    progress.setAttribute('aria-valuetext', learned + ' of ' + total + ' instances learned');
    byId('tolva-pending-summary').setAttribute('aria-label',
      'View learning progress: ' + learned + ' of ' + total + ' instances learned');
    renderChips(local);
    renderCards();
  }

  function renderChips(local) {
    var localGroup = local ? local.groupID : 0;
    var key = JSON.stringify([localGroup, state.instances.map(function (record) {
      return [record.groupID, !!record.ready, isResetting(record)];
    })]);
    if (key === state.chipsKey) return;
    state.chipsKey = key;
    var container = byId('tolva-learn-groups');
    var chips = [];
    for (var group = 1; group <= 8; group++) {
      var members = groupMembers(group);
      var learned = members.filter(isLearned).length;
      var chip = make('span', 'tolva-group-chip', 'G' + group + ' \u00B7 ' + learned + '/' + members.length);
      chip.setAttribute('aria-label', 'Group ' + group + ': ' + learned + ' of ' + members.length +
        ' learned' + (group === localGroup ? ', this group' : ''));
      if (group === localGroup) chip.classList.add('is-local');
      chips.push(chip);
    }
    container.replaceChildren.apply(container, chips);
  }

  function stageIcon(stage) {
    var icon = make('span', 'tolva-card-icon');
    icon.setAttribute('aria-hidden', 'true');
    if (stage.key !== 'analyzing') {
      icon.textContent = stage.symbol;
      return icon;
    }
    var ns = 'http://www.w3.org/2000/svg';
    var svg = document.createElementNS(ns, 'svg');
    svg.setAttribute('viewBox', '0 0 20 20');
    svg.setAttribute('class', 'tolva-arc');
    var path = document.createElementNS(ns, 'path');
    path.setAttribute('d', 'M10 2a8 8 0 1 1-8 8');
    path.setAttribute('stroke', 'currentColor');
    path.setAttribute('stroke-width', '2');
    path.setAttribute('fill', 'none');
    svg.appendChild(path);
    icon.appendChild(svg);
    return icon;
  }

  function renderCards() {
    var ordered = state.instances.slice().sort(function (a, b) {
      return a.groupID - b.groupID || a.logID - b.logID;
    });
    var key = JSON.stringify([state.localID, ordered.map(function (record) {
      return [record.logID, record.groupID, record.trackName, stageOf(record).key,
        isFiniteNumber(record.captured) ? Math.floor(record.captured) : null, record.lastReason];
    })]);
    if (key === state.cardsKey) return;
    state.cardsKey = key;
    var list = byId('tolva-learn-instances');
    var cards = ordered.map(function (record) {
      var stage = stageOf(record);
      var isLocal = record.logID === state.localID;
      var card = make('li', 'tolva-learn-card is-' + stage.key);
      card.dataset.stage = stage.key;
      card.dataset.logId = String(record.logID);
      if (isLocal) card.classList.add('is-current');
      var name = instanceName(record);
      var tooltip = name + ' \u00B7 Group ' + record.groupID + ' \u00B7 ' + stage.label;
      if (record.lastReason) tooltip += '\n' + record.lastReason;
      tooltip += '\nPlayback / captured: ' + number(record.playback) + ' / ' +
        number(record.captured, ' s');
      card.title = tooltip;
      card.appendChild(stageIcon(stage));
      var body = make('div', 'tolva-card-body');
      var heading = make('div', 'tolva-card-name', name);
      heading.appendChild(make('span', 'tolva-card-group',
        ' G' + record.groupID + (isLocal ? ' \u00B7 YOU' : '')));
      body.appendChild(heading);
      var line = stage.label;
      if (stage.key === 'capturing' && isFiniteNumber(record.captured)) {
        line += ' \u00B7 ' + Math.floor(record.captured) + ' s';
      }
      body.appendChild(make('div', 'tolva-card-state', line));
      if (!record.ready && record.lastReason) {
        body.appendChild(make('span', 'visually-hidden', String(record.lastReason)));
      }
      card.appendChild(body);
      return card;
    });
    list.replaceChildren.apply(list, cards);
  }

  function installOverlay() {
    var overlay = byId('learning-overlay');
    var main = byId('main-container');
    var hideButton = byId('tolva-hide-progress');
    var list = byId('tolva-learn-instances');
    modal('learning-overlay');
    overlay.addEventListener('show.bs.modal', function () { state.overlayShown = true; });
    overlay.addEventListener('shown.bs.modal', function () {
      main.setAttribute('inert', '');
      hideButton.focus();
    });
    overlay.addEventListener('hide.bs.modal', function () {
      if (!state.progressAutoClosing) state.progressDismissed = true;
      state.progressAutoClosing = false;
      state.progressManual = false;
      main.removeAttribute('inert');
    });
    overlay.addEventListener('hidden.bs.modal', function () {
      state.overlayShown = false;
      if (!otherDialogOpen()) byId('tolva-pending-summary').focus();
    });
    hideButton.addEventListener('click', function () { modal('learning-overlay').hide(); });
    hideButton.addEventListener('keydown', function (event) {
      if (event.key === 'Tab' && event.shiftKey) {
        event.preventDefault();
        list.focus();
      }
    });
    list.addEventListener('keydown', function (event) {
      if (event.key === 'Tab' && !event.shiftKey) {
        event.preventDefault();
        hideButton.focus();
      }
    });
    byId('tolva-pending-summary').addEventListener('click', function () {
      state.progressManual = true;
      updateOverlay();
    });
    document.querySelectorAll('.modal').forEach(function (element) {
      if (element === overlay) return;
      element.addEventListener('hidden.bs.modal', function () { queueMicrotask(updateOverlay); });
    });
  }

  // Instances dialog.

  function setFeedback(text) {
    setText(byId('tolva-type-feedback'), text);
  }

  function focusInstancesTabIfHeldBy(element) {
    if (element && element.contains(document.activeElement)) byId('instances-tab').focus();
  }

  function createInstanceRow(logID) {
    var row = make('tr');
    row.dataset.logId = String(logID);
    var track = make('td', 'tolva-track-cell');
    track.appendChild(make('div', 'tolva-row-name'));
    track.appendChild(make('div', 'tolva-row-source'));
    var select = make('select', 'form-select form-select-sm tolva-row-type');
    select.id = 'instance-track-type-' + logID;
    TRACK_TYPES.forEach(function (name, i) {
      var option = make('option', '', name);
      option.value = String(i);
      select.appendChild(option);
    });
    select.addEventListener('change', function () { onTrackTypeEdit(logID, select); });
    select.addEventListener('blur', function () { queueMicrotask(renderInstanceRows); });
    track.appendChild(select);
    row.appendChild(track);
    row.appendChild(make('td', 'tolva-num'));
    row.appendChild(make('td', 'tolva-learn-cell'));
    row.appendChild(make('td', 'tolva-num'));
    row.appendChild(make('td', 'tolva-num'));
    return row;
  }

  function fillInstanceRow(row, record) {
    var cells = row.cells;
    var name = instanceName(record);
    var pending = state.pendingTrackTypes.get(record.logID);
    setText(cells[0].querySelector('.tolva-row-name'), name);
    var category = manualType(record) ? TRACK_TYPES[record.trackType]
      : validSource(record.sourceHint) ? SOURCES[record.sourceHint] : 'Detecting\u2026';
    var source = cells[0].querySelector('.tolva-row-source');
    setText(source, ' \u00B7 ' + category + (pending ? ' \u00B7 Updating\u2026' : ''));
    source.title = sourceStatus(record);
    var select = cells[0].querySelector('select');
    var supported = state.canEditInstanceTrackType === true;
    var disabled = !supported || isResetting(record);
    select.setAttribute('aria-label', 'Track Type for ' + name);
    Array.from(select.options).forEach(function (option) {
      option.disabled = Number(option.value) >= state.nativeTrackTypeCount;
    });
    if (disabled && document.activeElement === select) byId('instances-tab').focus();
    select.disabled = disabled;
    select.title = !supported ? UNSUPPORTED_TYPE_EDIT : disabled
      ? 'Track Type is unavailable during reset.'
      : 'Override this instance only, or return to Auto. No new Learn.';
    if (document.activeElement !== select) {
      var auto = record.trackType !== 0 ? 'Auto (track name / audio)'
        : validSource(record.sourceHint) ? 'Auto (' + SOURCES[record.sourceHint] + ')'
          : 'Auto (Detecting\u2026)';
      setText(select.options[0], auto);
      var value = String(pending ? pending.value : record.trackType);
      if (select.value !== value) select.value = value;
    }
    setText(cells[1], 'Group ' + record.groupID);
    var status = statusLabel(record);
    var learnCell = cells[2];
    var badge = learnCell.querySelector('.tolva-state') || learnCell.appendChild(make('span'));
    badge.className = 'tolva-state ' + status.cls;
    setText(badge, status.label);
    var reasonText = !record.ready && record.lastReason ? String(record.lastReason) : '';
    var reason = learnCell.querySelector('.tolva-row-reason');
    if (reasonText && !reason) reason = learnCell.appendChild(make('small', 'tolva-row-reason'));
    if (reason) {
      setText(reason, reasonText);
      reason.hidden = !reasonText;
    }
    setText(cells[3], number(record.playback) + ' / ' + number(record.captured, ' s'));
    setText(cells[4], number(record.analysisLUFS, ' LUFS') + ' / ' + number(record.effectiveGain, ' dB'));
  }

  function renderInstanceRows() {
    var body = byId('tolva-instances');
    state.pendingTrackTypes.forEach(function (request, logID) {
      if (!findInstance(logID)) {
        state.pendingTrackTypes.delete(logID);
        setFeedback('Instance no longer available. Its row has been removed.');
      }
    });
    var rows = new Map();
    Array.from(body.rows).forEach(function (row) {
      if (row.dataset.logId !== undefined) rows.set(Number(row.dataset.logId), row);
      else row.remove();
    });
    var ordered = state.instances.map(function (record) {
      var row = rows.get(record.logID) || createInstanceRow(record.logID);
      rows.delete(record.logID);
      var pending = state.pendingTrackTypes.get(record.logID);
      if (pending && pending.value === record.trackType) {
        state.pendingTrackTypes.delete(record.logID);
        setFeedback('Track Type updated for ' + instanceName(record) + '. No new Learn needed.');
      }
      fillInstanceRow(row, record);
      return row;
    });
    rows.forEach(function (row) {
      focusInstancesTabIfHeldBy(row);
      row.remove();
    });
    ordered.forEach(function (row, i) {
      if (body.rows[i] !== row) body.insertBefore(row, body.rows[i] || null);
    });
    if (ordered.length === 0) {
      var empty = make('tr', 'tolva-empty-row');
      var cell = make('td', '', 'Waiting for plugin status. Play audio to start Learn.');
      cell.colSpan = 5;
      empty.appendChild(cell);
      body.appendChild(empty);
    }
  }

  function onTrackTypeEdit(logID, select) {
    var record = findInstance(logID);
    var value = Number(select.value);
    if (state.canEditInstanceTrackType !== true || !record || isResetting(record) ||
        !Number.isInteger(value) || value < 0 || value >= state.nativeTrackTypeCount) {
      return;
    }
    if (value === record.trackType && !state.pendingTrackTypes.has(logID)) return;
    var request = { value: value };
    state.pendingTrackTypes.set(logID, request);
    setFeedback('Updating Track Type for ' + instanceName(record) + '\u2026');
    sendAction({ action: 'set-instance-track-type', instanceID: logID, trackType: value });
    renderInstanceRows();
    setTimeout(function () {
      if (state.pendingTrackTypes.get(logID) !== request) return;
      state.pendingTrackTypes.delete(logID);
      setFeedback('Change not confirmed. Check the instance status and try again.');
      if (document.activeElement === select) byId('instances-tab').focus();
      renderInstanceRows();
    }, TRACK_TYPE_CONFIRM_MS);
  }

  function renderGroupRows() {
    var rows = [];
    for (var group = 1; group <= 8; group++) {
      var members = groupMembers(group);
      var ready = members.filter(function (record) { return record.ready; }).length;
      var preset = members.length > 0 && PRESETS[members[0].preset] !== undefined
        ? PRESETS[members[0].preset] : '\u2014';
      var groupState = members.length === 0 ? 'No instances'
        : members.every(function (record) { return record.applied; }) ? 'Auto-applied'
          : ready === members.length ? 'Applying automatically'
            : 'Waiting for Learn (' + ready + '/' + members.length + ')';
      var row = make('tr');
      [ 'Group ' + group, ready + ' / ' + members.length, preset, groupState ].forEach(
        function (text, i) { row.appendChild(make('td', i === 1 ? 'tolva-num' : '', text)); });
      rows.push(row);
    }
    var body = byId('tolva-groups');
    body.replaceChildren.apply(body, rows);
  }

  // Reset confirmation.

  function openResetConfirm(scope, trigger) {
    var local = localRecord();
    var title;
    var message;
    var group;
    if (scope === 'instance') {
      if (!local) return;
      group = local.groupID;
      title = 'Reset This Instance';
      message = 'Reset Learn only for ' + instanceName(local) + '? This instance returns to ' +
        'unity and learns again when audio plays. Other instances keep their learned analysis ' +
        'and current gains; Group ' + group + ' matches again when every member is ready.';
    } else {
      group = shownGroup();
      var n = groupMembers(group).length;
      if (n === 0) return;
      title = 'Reset Group Learn';
      message = 'Reset Learn for all ' + n + ' instance' + plural(n) + ' in Group ' + group +
        '? Their learned analysis and applied gains will be cleared; they will return to unity ' +
        'and learn again when audio plays. Other groups are not affected.';
    }
    state.resetConfirmScope = scope;
    state.resetConfirmGroup = group;
    state.resetTrigger = trigger;
    setText(byId('reset-confirm-title'), title + '?');
    setText(byId('confirm-reset-group'), title);
    setText(byId('reset-confirm-message'), message);
    modal('resetConfirmModal').show();
  }

  function confirmReset() {
    var scope = state.resetConfirmScope;
    var group = state.resetConfirmGroup;
    var local = localRecord();
    var valid = scope === 'instance'
      ? !!local && local.groupID === group && !byId('tolva-reset-instance').disabled
      : scope === 'group' && groupMembers(group).length > 0 && !byId('tolva-reset-group').disabled;
    if (!valid) return;
    state.resetConfirmScope = '';
    state.resetConfirmGroup = 0;
    state.progressDismissed = false;
    if (scope === 'instance') {
      state.pendingResetInstance = true;
      sendAction({ action: 'reset-instance-learn' });
      setText(byId('learning-status'), 'Resetting');
      setText(byId('tolva-local-reason'), 'Resetting this instance. Learn will restart at unity.');
    } else {
      state.pendingResetGroup = group;
      sendAction({ action: 'reset-learn', group: group });
    }
    modal('resetConfirmModal').hide();
    syncGroupControls();
    setTimeout(function () {
      if (scope === 'instance') state.pendingResetInstance = false;
      else if (state.pendingResetGroup === group) state.pendingResetGroup = 0;
      render();
    }, RESET_PENDING_MS);
  }

  function installResetConfirm() {
    byId('tolva-reset-instance').addEventListener('click', function (event) {
      if (!event.currentTarget.disabled) openResetConfirm('instance', event.currentTarget);
    });
    byId('tolva-reset-group').addEventListener('click', function (event) {
      if (!event.currentTarget.disabled) openResetConfirm('group', event.currentTarget);
    });
    byId('confirm-reset-group').addEventListener('click', confirmReset);
    byId('resetConfirmModal').addEventListener('hidden.bs.modal', function () {
      var trigger = state.resetTrigger;
      state.resetConfirmScope = '';
      state.resetConfirmGroup = 0;
      state.resetTrigger = null;
      if (trigger && !trigger.disabled) trigger.focus();
      else if (trigger) byId(trigger.id === 'tolva-reset-instance' ? 'kLearnThreshold' : 'kGroupID').focus();
    });
  }

  // About dialog: the UI mode.

  function installAbout() {
    byId('dark').addEventListener('change', function (event) {
      applyTheme(event.target.value);
      window.SAMFUI(THEME_TAG, -1, JSON.stringify({ dark: String(state.theme) }));
    });
    if (darkScheme) {
      darkScheme.addEventListener('change', function () {
        if (state.theme === 0) applyTheme(0);
      });
    }
  }

  function start() {
    if (typeof bootstrap === 'undefined' || !bootstrap.Modal ||
        typeof iVerticalFader !== 'function' || typeof iSelect !== 'function' ||
        typeof iSwitch !== 'function' || typeof iDraggableInput !== 'function') {
      throw new Error('Stavemark UI dependencies unavailable');
    }
    installSenderFilter();
    window.addEventListener('ArbitraryMessage', onArbitraryMessage);
    window.addEventListener('ControlSetup', onControlSetup);
    VALUE_INPUT_IDS.forEach(function (id) { installEmptyInputRestore(id, false); });
    installEmptyInputRestore('kLearnThreshold', true);
    byId('kGroupID').addEventListener('change', syncGroupControls);
    installOverlay();
    installResetConfirm();
    installAbout();
    StavemarkStartup.completeUI();
  }

  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', start, { once: true });
  } else {
    start();
  }
})();
