#include "ide/aminet/StepRunner.h"

#include "foundation/lang/Exception.h"
#include "foundation/process/Process.h"
#include "foundation/threading/TaskScheduler.h"
#include "foundation/threading/TaskThreadType.h"
#include "ide/apps/IdeTasks.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;

void StepRunner::runWithCallback(const Ref<StepList>& steps, Done onDone) {
    VX_FRAME();
    Vx::Threading::TaskScheduler::schedule(IdeTasks::EXTENSIONS, [steps, onDone]() {
        Ref<String> failed = String::empty();
        bool ok = true;
        for (int32_t i = 0; steps && i < steps->getSize(); i++) {
            const Ref<StepTask>& step = steps->get(i);
            Ref<String> line = step->command;
            if (step->workingDir && !step->workingDir->isEmpty())
                line = String::concat({VX_STR("cd ").get(),
                                       Vx::Lang::Process::shellQuote(step->workingDir).get(),
                                       VX_STR(" && ").get(), step->command.get()});
            if (Vx::Lang::Process::run(line) != 0) {
                ok = false;
                failed = step->label;
                break;
            }
        }
        Vx::Threading::TaskScheduler::schedule(Vx::Threading::TaskThreadType::MAIN, [onDone, ok, failed]() {
            if (onDone) onDone(ok, failed);
        });
    });
}

}  // namespace RiDir
