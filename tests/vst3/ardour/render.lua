-- Renders Vessin Kova in Ardour with the dummy backend, in two runs of the script, as a musician
-- reopens a project: VK_STEP=create makes a session with one MIDI track, the test note generator
-- and the plug-in, two parameters away from their defaults, exports a WAV and saves the session;
-- VK_STEP=reload opens the saved session, checks the parameters and exports a second WAV. VK_DIR
-- names the scratch folder.
local dir = assert(os.getenv("VK_DIR"), "VK_DIR not set")
local step = assert(os.getenv("VK_STEP"), "VK_STEP not set")
local rate = 48000
local seconds = 3
local preset = "3c6f1e0a-5b7d-4e21-9a8c-6d4b2f1e7a90"  -- float-wav.preset beside this script

local function export(s, name)
	s:goto_start(false)
	local e = s:simple_export()
	assert(e:set_preset(preset), "export preset not found")
	e:set_folder(dir .. "/out")
	e:set_name(name)
	e:set_range(0, rate * seconds)
	assert(e:check_outputs(), "the master bus has no outputs")
	assert(e:run_export(), "export " .. name .. " failed")
	print("exported " .. name)
end

assert(AudioEngine:set_backend("None (Dummy)", "", ""), "no dummy backend")
if step == "create" then
	local here = debug.getinfo(1, "S").source:match("^@(.*/)")
	local s, track, synth = dofile(here .. "synth_track.lua")(dir .. "/session", "render", rate)
	-- Plain values: Osc 1 Shape COMP 1 (default Ramp), Chorus Fast (default Slow).
	assert(ARDOUR.LuaAPI.set_processor_param(synth, 0, 0), "cannot set Osc 1 Shape")
	assert(ARDOUR.LuaAPI.set_processor_param(synth, 11, 2), "cannot set Chorus")
	export(s, "before")
	s:save_state("", false, false, false, false, false)
	track, synth = nil, nil
	collectgarbage()
	close_session()
	print("create done")
else
	local s = load_session(dir .. "/session", "render")
	assert(s, "cannot load the saved session")
	local reloaded = nil
	for r in s:get_tracks():iter() do
		reloaded = r:nth_plugin(1)
	end
	assert(reloaded and not reloaded:isnil(), "the reloaded session has no plug-in")
	local shape = ARDOUR.LuaAPI.get_processor_param(reloaded, 0, true)
	local chorus = ARDOUR.LuaAPI.get_processor_param(reloaded, 11, true)
	print("reloaded Osc 1 Shape " .. shape .. ", Chorus " .. chorus)
	assert(shape == 0 and chorus == 2, "parameters not restored")
	export(s, "after")
	reloaded = nil
	collectgarbage()
	close_session()
	print("reload done")
end
