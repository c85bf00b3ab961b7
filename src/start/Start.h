#pragma once

// The program's entry: chooses between the drive listing, the self-test and the window.
namespace Start {
// `argc`/`argv` exactly as the process got them; returns the process's exit status.
int main(int argc, char** argv);
} // namespace Start
