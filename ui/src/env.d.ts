declare const __QUILLORY_VERSION__: string;
