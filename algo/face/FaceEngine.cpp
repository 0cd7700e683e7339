// Engine state shared by the exports.
