// Every CLAP declaration the plug-in uses, in one include.
#pragma once

#include "clap/abi/Events.h"
#include "clap/abi/Gui.h"
#include "clap/abi/Host.h"
#include "clap/abi/LatencyTail.h"
#include "clap/abi/Params.h"
#include "clap/abi/Plugin.h"
#include "clap/abi/Ports.h"
#include "clap/abi/Process.h"
#include "clap/abi/State.h"
#include "clap/abi/Version.h"
