#pragma once

// Texts fixed when the program is built.
namespace vellmora {

// Where users send the details of a failure; shown on the failure screen and the About screen.
// At most 43 characters, so that the failure screen's mail line fits on one row.
inline constexpr char contact_address[] = "vellmora.team@example.org";

// The About screen's note on how this build was made, and the developers' credits, each with
// the indent it is shown with.
#ifdef __EMSCRIPTEN__
inline constexpr char build_note[] = "   Ported to C++20 for the web";
#else
inline constexpr char build_note[] = "       Ported to C++20 with SDL2";
#endif
inline constexpr char credit_name[] = "   Vellmora Team";
inline constexpr char credit_city[] = "     Porto";
inline constexpr char credit_country[] = "       Portugal";
inline constexpr char credit_phone[] = "  phone:  +351 555 0142";
inline constexpr char credit_contact[] = "  vellmora.team@example.org";

static_assert(sizeof credit_contact == sizeof contact_address + 2, "the same address as above");

}  // namespace vellmora
