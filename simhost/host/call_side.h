// Whose code runs on this thread: the plug-in's from the host's call of its
// entry point until it returns, apart from the host's callbacks within it,
// which are the host's again. A test that refuses the plug-in's allocations
// asks here and grants the simulated host's own: a host's memory is not the
// plug-in's, and its callbacks answer with error numbers, not exceptions.
#pragma once

namespace brenvallis::simhost {

class CallSide {
  public:
    enum class Side { Host, Plugin };

    // This thread's side is `side` until the scope ends.
    explicit CallSide(Side side) noexcept;
    ~CallSide();
    CallSide(const CallSide&) = delete;
    CallSide& operator=(const CallSide&) = delete;

    // The plug-in's code runs on this thread now.
    static bool pluginRuns() noexcept;

  private:
    Side previous_;
};

// The host's side of a callback the plug-in made.
class HostCallback : public CallSide {
  public:
    HostCallback() noexcept : CallSide(Side::Host) {}
};

// The plug-in's side of a call into its entry point.
class PluginCall : public CallSide {
  public:
    PluginCall() noexcept : CallSide(Side::Plugin) {}
};

}  // namespace brenvallis::simhost
