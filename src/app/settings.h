#pragma once

// Texts fixed when the program is built.
namespace vellmora {

// Where users send the details of a failure; shown on the failure screen and the About screen.
// At most 43 characters, so that the failure screen's mail line fits on one row.
inline constexpr char contact_address[] = "vellmora.team@example.org";

}  // namespace vellmora
