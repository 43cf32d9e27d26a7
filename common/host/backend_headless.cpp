/*
 * A display that shows nothing and yields no keys or close requests; the inherited draw ends in
 * the empty present.
 */
#include "backend.h"

namespace {

class HeadlessBackend final : public Backend {
public:
    bool is_window() const override { return false; }
    void present(const Screen&) override {}
    void poll_events(BackendEvents&) override {}
    void set_title(const std::string&) override {}
};

}  // namespace

std::unique_ptr<Backend> make_headless_backend() { return std::make_unique<HeadlessBackend>(); }
