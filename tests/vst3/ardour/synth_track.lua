-- The session the Ardour scripts start from: one MIDI track with the test note generator and
-- Vessin Kova after it. A script loads this file beside it with dofile and calls what it returns:
--   local s, track, synth = dofile(here .. "synth_track.lua")(folder, name, rate)
return function(folder, name, rate)
	local s = create_session(folder, name, rate)
	assert(s, "cannot create the session")
	local info = ARDOUR.LuaAPI.new_plugin_info("Vessin Kova", ARDOUR.PluginType.VST3)
	assert(not info:isnil(), "Ardour does not list Vessin Kova")
	local tracks = s:new_midi_track(ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1),
		ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2), true, info, nil, nil, 1, "Synth",
		ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, false)
	local track = tracks:front()
	local notes = ARDOUR.LuaAPI.new_luaproc(s, "Vessin Kova Test Notes")
	assert(not notes:isnil(), "note generator not found")
	assert(track:add_processor_by_index(notes, 0, nil, true) == 0, "cannot add the note generator")
	local synth = track:nth_plugin(1)
	assert(synth:display_name() == "Vessin Kova", "the plug-in is not after the generator")
	return s, track, synth
end
