-- The session Ardour's GUI opens for the window test: one MIDI track with the test note generator
-- and Vessin Kova, its sequencer set to record a take of one bar against the host's bars (which
-- then plays on its own). Prints the ids of the track and the plug-in (the plug-in's window is
-- "P-<track>-<plug-in>" in the session's window list). VK_DIR names the scratch folder.
local dir = assert(os.getenv("VK_DIR"), "VK_DIR not set")
assert(AudioEngine:set_backend("None (Dummy)", "", ""), "no dummy backend")
local here = debug.getinfo(1, "S").source:match("^@(.*/)")
local s, track, synth = dofile(here .. "synth_track.lua")(dir .. "/session", "vk", 48000)
local plugin = synth:to_insert():plugin(0)
-- A parameter by its name, set to a plain value.
local function set(label, value)
	for i = 0, plugin:parameter_count() - 1 do
		if plugin:parameter_label(i) == label then
			assert(ARDOUR.LuaAPI.set_processor_param(synth, i, value), "cannot set " .. label)
			return
		end
	end
	error("no parameter " .. label)
end
set("Seq Mode", 2)    -- RECORD
set("Seq Length", 1)  -- one bar
-- The values reach the plug-in's processor, whose state the session saves, in its next blocks.
ARDOUR.LuaAPI.usleep(500000)
print("track " .. track:to_stateful():id():to_s())
print("plugin " .. synth:to_stateful():id():to_s())
s:save_state("", false, false, false, false, false)
track, synth, plugin = nil, nil, nil
collectgarbage()
close_session()
print("session done")
