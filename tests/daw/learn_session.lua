-- A session in Ardour, run headless by ardour7-lua: three tracks, each with a BrimelStavemark
-- instance in group 1, play pink noise at three levels, stop, and wait until the group has
-- applied its gains. Then a track is renamed, the session saved, closed and reopened, and
-- every instance must come back learned with its gain. What the host saved is the readback:
-- each instance's state, which the script decodes from the session file.
--
-- With "export" as its third argument the session never rolls: an export of its first seconds,
-- which Ardour renders faster than real time and tells the plug-ins so, must teach every
-- instance on its own.
--
-- Arguments: the session folder (made anew), the seconds to play, and "roll" (the default) or
-- "export".
-- Output lines for the caller: "APPLIED <track> <gain dB> <source> <host's gain dB>",
-- "RENAMED <seconds>", "CHANGED ..." and "REOPENED ..." as "APPLIED"; for an export
-- "EXPORTED <seconds>" and "EXPORT ..." as "APPLIED". The host's gain is what Ardour's own
-- "Output Gain" control shows. Exit status 1 with an "Error:" line when a check fails.

local SESSION_DIR = assert(arg[1], "the session folder")
local PLAY_SECONDS = tonumber(arg[2] or "8")
local MODE = arg[3] or "roll"
local WAV_EXPORT_PRESET = "75969a1c-3133-4694-864b-a1fa50e43348" -- Ardour's "WAV @ session-rate"
local SESSION_NAME = "stavemark"
local RATE = 48000
local TIMEOUT = 120 -- seconds of wall-clock time any one wait may take
local TRACKS = { { name = "Kick", trim = 1.0 }, { name = "Bass", trim = 0.5 }, { name = "Vocal", trim = 0.25 } }
local TRS = ARDOUR.TransportRequestSource.TRS_UI
local NO_GROUP = PBD.GroupControlDisposition.NoGroup

local function say(fmt, ...)
	print(string.format(fmt, ...))
	io.stdout:flush()
end

local function check(condition, fmt, ...)
	if not condition then error(string.format(fmt, ...), 0) end
end

local function now() return ARDOUR.LuaAPI.monotonic_time() / 1e6 end

-- Polls condition every 20 ms until it holds; fails after TIMEOUT seconds.
local function wait_for(what, condition)
	local deadline = now() + TIMEOUT
	while not condition() do
		check(now() < deadline, "timed out waiting for %s", what)
		ARDOUR.LuaAPI.usleep(20000)
	end
end

local BASE64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
local function decode_base64(text)
	local bytes, bits, count = {}, 0, 0
	for c in text:gmatch("[%w%+/]") do
		bits = (bits << 6) | (BASE64:find(c, 1, true) - 1)
		count = count + 6
		if count >= 8 then
			count = count - 8
			bytes[#bytes + 1] = string.char((bits >> count) & 0xFF)
		end
	end
	return table.concat(bytes)
end

-- Each track's instance state as the host saved it: {gain, applied, source} by track name.
local function saved_states()
	check(Session:save_state("", false, false, false, false, false) == 0, "the session could not be saved")
	local file = assert(io.open(SESSION_DIR .. "/" .. SESSION_NAME .. ".ardour", "r"))
	local xml = file:read("a")
	file:close()
	local states = {}
	for route, body in xml:gmatch('<Route [^>]-name="([^"]+)"(.-)</Route>') do
		local chunk = body:match('<Processor [^>]-name="BrimelStavemark".-<chunk>([^<]*)</chunk>')
		if chunk then
			local document = decode_base64(chunk)
			states[route] = {
				gain = tonumber(document:match('"name":"Output Gain","value":([-%d%.eE+]+)')),
				applied = document:find('"groupApplied":true', 1, true) ~= nil,
				source = tonumber(document:match('"source":(%d+)')),
			}
		end
	end
	return states
end

local function all_applied(states)
	for _, track in ipairs(TRACKS) do
		local state = states[track.name]
		if not state or not state.applied or not state.source then return false end
	end
	return true
end

-- The index of a track's plug-in parameter with the given label, as Ardour lists them.
local function parameter_index(processor, label)
	local plugin = processor:to_insert():plugin(0)
	for k = 0, plugin:parameter_count() - 1 do
		if plugin:parameter_label(k) == label then return k end
	end
	error(string.format("the host lists no \"%s\"", label), 0)
end

-- The "Output Gain" Ardour's own control shows for a track's instance, in dB.
local function host_gain(track_name)
	local processor = Session:route_by_name(track_name):nth_plugin(0)
	local index = parameter_index(processor, "Output Gain")
	return ARDOUR.LuaAPI.get_processor_param(processor, index, true)
end

-- Whether Ardour's controls show each instance's applied gain (to the parameter's 0.1 dB).
local function host_shows(states)
	for _, track in ipairs(TRACKS) do
		if math.abs(host_gain(track.name) - states[track.name].gain) > 0.051 then return false end
	end
	return true
end

-- Waits until every instance's saved state is applied and Ardour's own "Output Gain" control
-- shows that gain, then reports each with a tag.
local function report_applied(tag)
	local states
	wait_for("every instance to apply its group gain", function()
		states = saved_states()
		return all_applied(states)
	end)
	wait_for("Ardour's Output Gain controls to show the applied gains", function()
		states = saved_states()
		return all_applied(states) and host_shows(states)
	end)
	for _, track in ipairs(TRACKS) do
		local state = states[track.name]
		say("%s %s %.4f %d %.4f", tag, track.name, state.gain, state.source, host_gain(track.name))
	end
	return states
end

-- The engine: the Dummy backend's pink noise on its inputs, a block of 1024 frames.
ARDOUR.config():set_hide_dummy_backend(false)
local backend = AudioEngine:set_backend("None (Dummy)", "", "")
check(not backend:isnil(), "no Dummy backend")
check(backend:set_driver("Normal Speed") == 0, "the Dummy backend refused its speed")
check(backend:set_device_name("Pink Noise") == 0, "the Dummy backend has no pink noise")
backend:set_sample_rate(RATE)
backend:set_buffer_size(1024)
check(AudioEngine:start(false) == 0, "the engine did not start: %s", AudioEngine:get_last_backend_error())

os.execute("rm -rf '" .. SESSION_DIR .. "'")
check(create_session(SESSION_DIR, SESSION_NAME, RATE) ~= nil and Session ~= nil, "no session")

-- One instance on each track, put in group 1 through the host's parameter interface.
for i, track in ipairs(TRACKS) do
	local route = Session:new_audio_track(1, 2, nil, 1, track.name, ARDOUR.PresentationInfo.max_order,
		ARDOUR.TrackMode.Normal, true):front()
	check(AudioEngine:connect("system:capture_" .. i, route:input():nth(0):name()) == 0, "no input for %s", track.name)
	route:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput, NO_GROUP)
	route:trim_control():set_value(track.trim, NO_GROUP)
	local processor = ARDOUR.LuaAPI.new_plugin(Session, "BrimelStavemark", ARDOUR.PluginType.VST3, "")
	check(not processor:isnil(), "Ardour does not know the plug-in")
	check(route:add_processor_by_index(processor, 0, nil, true) == 0, "the plug-in could not go on %s", track.name)
	local group = parameter_index(processor, "Group ID")
	check(ARDOUR.LuaAPI.set_processor_param(processor, group, 1), "\"Group ID\" could not be set")
end

if MODE == "export" then
	-- The export rolls the transport from the range's start in freewheel and stops it at the end,
	-- which closes every capture.
	local export = Session:simple_export()
	export:set_name("export")
	export:set_folder(SESSION_DIR .. "/export")
	export:set_range(0, PLAY_SECONDS * RATE)
	check(export:set_preset(WAV_EXPORT_PRESET), "Ardour has no WAV export preset")
	local started = now()
	check(export:run_export(), "the export failed")
	say("EXPORTED %.3f", now() - started)
	report_applied("EXPORT")
	close_session()
	return
end

-- Play, then stop: every instance learns its track and the group applies its gains.
Session:request_locate(0, false, ARDOUR.LocateTransportDisposition.MustStop, TRS)
wait_for("the start", function() return Session:transport_sample() == 0 end)
Session:request_roll(TRS)
wait_for("the transport to roll", function() return Session:transport_rolling() end)
wait_for("the end of the play", function() return Session:transport_sample() >= PLAY_SECONDS * RATE end)
Session:request_stop(false, false, TRS)
wait_for("the transport to stop", function() return Session:transport_stopped() end)
-- The gains reach Ardour's controls from the blocks the instances process, before anything
-- asks them for their state.
wait_for("Ardour's Output Gain controls to leave 0 dB", function()
	for _, track in ipairs(TRACKS) do
		if host_gain(track.name) == 0 then return false end
	end
	return true
end)
report_applied("APPLIED")

-- A new track name is a new source for the track: the group applies again.
local renamed_at = now()
Session:route_by_name("Bass"):set_name("Snare")
check(not Session:route_by_name("Snare"):isnil(), "the track could not be renamed")
TRACKS[2].name = "Snare"
wait_for("the renamed track's new source", function()
	local state = saved_states()["Snare"]
	return state and state.applied and state.source == 2
end)
say("RENAMED %.3f", now() - renamed_at)
report_applied("CHANGED")

close_session()
check(Session == nil, "the session did not close")
check(load_session(SESSION_DIR, SESSION_NAME) ~= nil and Session ~= nil, "the session did not reopen")
report_applied("REOPENED")
close_session()
