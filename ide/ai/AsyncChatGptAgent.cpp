/*
 * Gives the changeable thread type of tool batches its starting value, IO.
 */
#include "ide/ai/AsyncChatGptAgent.h"

#include "foundation/threading/TaskThreadType.h"

namespace RiDir::Modules::ChatGpt {

int32_t AsyncChatGptAgent::toolBatchThreadType = Vx::Threading::TaskThreadType::IO;

}  // namespace RiDir::Modules::ChatGpt
