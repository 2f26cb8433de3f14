// The reference optimizer as its Linux x86-64 build ships it: the package of every platform
// names builds the registry does not hold, which a pinned install cannot take.
import { createRequire } from "node:module";

export const { FSRSBinding, FSRSBindingItem, FSRSBindingReview, computeParameters } = createRequire(import.meta.url)(
  "@open-spaced-repetition/binding-linux-x64-gnu",
);
