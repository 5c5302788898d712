#pragma once

namespace merivo {

// What a message box, or a document operation that may ask one, answers.
enum class Answer { OK, Yes, No, Cancel };

}  // namespace merivo
