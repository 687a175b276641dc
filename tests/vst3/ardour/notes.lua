ardour {
	["type"]    = "dsp",
	name        = "Vessin Kova Test Notes",
	category    = "Utility",
	license     = "MIT",
	author      = "Vessin Kova tests",
	description = [[Plays a fixed pattern of notes locked to the timeline while the transport rolls.]]
}

function dsp_ioconfig ()
	return { { midi_in = 1, midi_out = 1, audio_in = 0, audio_out = 0 } }
end

local period = 12000
local pitches = { 60, 64, 67, 72 }

function dsp_run (_, _, n_samples)
	local cnt = 1
	if not Session:transport_rolling () then return end
	local pos = Session:transport_sample ()
	for i = 0, n_samples - 1 do
		local t = pos + i
		local k = t % period
		local note = pitches[1 + (math.floor (t / period) % #pitches)]
		if k == 0 then
			midiout[cnt] = { time = i + 1, data = { 0x90, note, 100 } }
			cnt = cnt + 1
		elseif k == period / 2 then
			midiout[cnt] = { time = i + 1, data = { 0x80, note, 0 } }
			cnt = cnt + 1
		end
	end
end
