#pragma once

class QProcess;

namespace quillory::shell {

// The process `process` starts (and whatever it starts in turn) ends when this one ends, however
// this one ends: a killed resident program leaves no window program and no web engine behind.
// Called before the process is started.
void end_with_this_process(QProcess& process);

}  // namespace quillory::shell
