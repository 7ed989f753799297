/*
 * Declares the case bodies; each returns 0 when it passes.
 */
#pragma once

namespace intake::suite::cases {

int stdin_body_accepted();
int message_file_body_accepted();
int positional_mangled_body_rejected();

}  // namespace intake::suite::cases
