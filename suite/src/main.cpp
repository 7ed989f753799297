#include "runner/run/run_main.hpp"
#include "suite/case_table.hpp"

int main(int argc, char** argv) {
    intake::runner::run_main(intake::suite::case_table(), argc, argv);
    return 0;
}
