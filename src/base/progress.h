// Progress of one long stage (fitting, laying, calibrating, saving), reported as the fraction
// of its work done. The engine reports; a front end shows it (a progress bar in the window, a
// line on a terminal) or ignores it.
#pragma once

namespace trelmo {

class Progress {
  public:
    virtual ~Progress() = default;

    // The stage has done `fraction` (0 to 1) of its work. May be called from any thread,
    // often and concurrently: implementations keep it cheap and thread-safe, and must not
    // throw.
    virtual void update(double fraction) noexcept = 0;
};

// A Progress that shows nothing.
inline Progress& no_progress() {
    struct None final : Progress {
        void update(double) noexcept override {}
    };
    static None none;
    return none;
}

}  // namespace trelmo
