// Pictures for mode13-explain: orbtrace_fx's tables.

#include "explain.h"
#include "orbtrace_fx.h"

namespace {

using namespace explain;

void explain_orbtrace_fx(Context& ctx) {
    // Asking for the views also fills in the sine and cosine entries that no frame reads, so the
    // curves below can cover every index.
    orbtrace_fx::Tables t = orbtrace_fx::tables();
    // The lambdas copy t, which holds only spans, so they read the tables in place; at k = 8192
    // PSIN crosses 0 and PCOS peaks at 65536.
    ctx.save("trig", plot::line_plot("PSIN, PCOS: 65536 sin and cos of (k - 8192) x 3.141592 / 4096",
                                     {{"PSIN", plot::blue, [=](int k) { return t.PSIN[k]; }, 0, orbtrace_fx::trig_entries - 1},
                                      {"PCOS", plot::red, [=](int k) { return t.PCOS[k]; }, 0, orbtrace_fx::trig_entries - 1}},
                                     {0, 16383, -65536, 65536, "k", "16.16 fixed point"}));
    // The last entry, 32 sqrt(65535) = 8191.9 truncated to -8191, just fits above the axis floor
    // of -8192.
    ctx.save("root", plot::line_plot("RAIZ(v) = -(32 sqrt v): RAIZ(w >> 10) is -sqrt(w)",
                                     {{"", plot::green, [=](int v) { return t.RAIZ[v]; }, 0, orbtrace_fx::root_entries - 1}},
                                     {0, 65535, -8192, 0, "v", "RAIZ(v)"}));
}

}  // namespace

// The program, the frames it runs before its pictures (0: start-up only), its pictures.
MODE13_EXPLAIN(orbtrace_fx, 1, explain_orbtrace_fx)
