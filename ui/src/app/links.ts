// The product's web pages, in one place.
export const links = {
  download: "https://quillory.app/download",
  changelog: "https://quillory.app/changelog",
  signUp: "https://quillory.app/sign-up",
} as const;
