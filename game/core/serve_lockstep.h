// The worker call channel's lockstep, for runs that must play the same frame for frame whatever
// the machine's speed (a recording, a recording played back): a serve of the channel that finds
// nothing posted waits for the worker's next post or its end, instead of sleeping one interval,
// so that what a loading thread hands over comes at the same poll, and so at the same frame, in
// every run.
#pragma once

// Set by the frame loop; off in every other run.
extern bool g_serve_lockstep;
