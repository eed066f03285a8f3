#include "platform/tasks.h"

namespace qwk {

// Launching arrives with the program table; until then nothing starts.
TaskRunner::TaskRunner(std::string, Dos*, int, int) {}
uint16_t TaskRunner::StartOnLine(const char*) { return 0; }
uint16_t TaskRunner::StartRelayed(const char*) { return 0; }
void TaskRunner::Poll() {}
void TaskRunner::AddPollFds(std::vector<struct pollfd>*) {}
bool TaskRunner::LineBusy() { return false; }
int16_t TaskRunner::OutputPending(uint16_t) { return 0; }
uint16_t TaskRunner::ReadOutput(uint16_t, void*, uint16_t) { return 0; }

}  // namespace qwk
