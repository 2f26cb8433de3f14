<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES" sourcelanguage="en">
<context>
    <name>Notice</name>
    <message>
        <source>Quillory cannot open its window</source>
        <extracomment>A notification&apos;s title when the main window cannot be shown; its body says why, in English.</extracomment>
        <translation>Quillory no puede abrir su ventana</translation>
    </message>
    <message>
        <source>Import failed: %1</source>
        <extracomment>A notification once the import&apos;s window has gone: %1 is why, in the core&apos;s words.</extracomment>
        <translation>Error al importar: %1</translation>
    </message>
    <message numerus="yes">
        <source>Imported %n words</source>
        <extracomment>A notification once the import&apos;s window has gone: how many words the import added.</extracomment>
        <translation>
            <numerusform>Se importó %n palabra</numerusform>
            <numerusform>Se importaron %n palabras</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>, %n duplicates skipped</source>
        <extracomment>Follows the count of words imported when the list held words the book had already.</extracomment>
        <translation>
            <numerusform>, se omitió %n duplicado</numerusform>
            <numerusform>, se omitieron %n duplicados</numerusform>
        </translation>
    </message>
    <message>
        <source>The Quillory window closed unexpectedly</source>
        <extracomment>A notification when the window&apos;s own process crashed; its Open starts a new window. Its body says why, in English.</extracomment>
        <translation>La ventana de Quillory se cerró inesperadamente</translation>
    </message>
</context>
<context>
    <name>Reminder</name>
    <message>
        <source>Open</source>
        <extracomment>A reminder&apos;s button: opens the word in the word book.</extracomment>
        <translation>Abrir</translation>
    </message>
    <message>
        <source>Again</source>
        <extracomment>A reminder&apos;s grade: the word was not recalled; it comes back soon.</extracomment>
        <translation>Otra vez</translation>
    </message>
    <message>
        <source>Good</source>
        <extracomment>A reminder&apos;s grade: the word was recalled.</extracomment>
        <translation>Bien</translation>
    </message>
    <message>
        <source>Show Meaning</source>
        <extracomment>A quiz reminder&apos;s button: shows the word&apos;s meaning.</extracomment>
        <translation>Mostrar significado</translation>
    </message>
    <message>
        <source>Undo</source>
        <extracomment>The confirmation&apos;s button: takes the grade back.</extracomment>
        <translation>Deshacer</translation>
    </message>
    <message>
        <source>That grade was already taken back</source>
        <extracomment>What Undo says once its grade was taken back another way.</extracomment>
        <translation>Esa calificación ya se había deshecho</translation>
    </message>
    <message>
        <source>Next: %1</source>
        <extracomment>The confirmation&apos;s second line: when the graded word is due again; %1 is &quot;today&quot;, &quot;tomorrow&quot;, &quot;in 3 days&quot; or the date.</extracomment>
        <translation>Próximo repaso: %1</translation>
    </message>
    <message>
        <source>today</source>
        <extracomment>The confirmation names when the graded word is due again: still today.</extracomment>
        <translation>hoy</translation>
    </message>
    <message>
        <source>tomorrow</source>
        <extracomment>The confirmation names when the graded word is due again: tomorrow (the next learning day).</extracomment>
        <translation>mañana</translation>
    </message>
    <message numerus="yes">
        <source>in %n days</source>
        <extracomment>The confirmation names when the graded word is due again: in %n days (2 to 7).</extracomment>
        <translation>
            <numerusform>en %n día</numerusform>
            <numerusform>en %n días</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>StartFailure</name>
    <message>
        <source>Quillory cannot start</source>
        <extracomment>The title of the dialog (or notification) of a start that cannot go on.</extracomment>
        <translation>Quillory no puede iniciarse</translation>
    </message>
    <message>
        <source>Quillory cannot open its word book.</source>
        <extracomment>The first line of the dialog when the word book cannot be opened.</extracomment>
        <translation>Quillory no puede abrir su cuaderno de vocabulario.</translation>
    </message>
    <message>
        <source>Quillory cannot start.</source>
        <extracomment>The first line of the dialog when anything else stops the start.</extracomment>
        <translation>Quillory no puede iniciarse.</translation>
    </message>
</context>
<context>
    <name>Tray</name>
    <message>
        <source>Open</source>
        <extracomment>The tray menu&apos;s item that shows the main window.</extracomment>
        <translation>Abrir</translation>
    </message>
    <message>
        <source>Quit</source>
        <extracomment>The tray menu&apos;s item that ends the program.</extracomment>
        <translation>Salir</translation>
    </message>
    <message>
        <source>Quillory</source>
        <extracomment>The tray icon&apos;s tooltip: the program&apos;s name, which stays as it is, and may say what it is.</extracomment>
        <translation>Quillory – entrenador de vocabulario</translation>
    </message>
    <message>
        <source>No notification service is running: reminders cannot be shown</source>
        <extracomment>Said in the tray&apos;s tooltip when no notification server runs on the desktop.</extracomment>
        <translation>No hay ningún servicio de notificaciones en marcha: no se pueden mostrar los recordatorios</translation>
    </message>
</context>
<context>
    <name>Window</name>
    <message>
        <source>About Quillory</source>
        <extracomment>The About window&apos;s title.</extracomment>
        <translation>Acerca de Quillory</translation>
    </message>
    <message>
        <source>Export words</source>
        <extracomment>The title of the dialog that saves the exported words.</extracomment>
        <translation>Exportar palabras</translation>
    </message>
    <message>
        <source>CSV files (*.csv);;All files (*)</source>
        <extracomment>The save dialog&apos;s file types; the patterns in brackets stay as they are.</extracomment>
        <translation>Archivos CSV (*.csv);;Todos los archivos (*)</translation>
    </message>
    <message>
        <source>Import a flashcard deck</source>
        <extracomment>The title of the dialog that opens a flashcard deck to import.</extracomment>
        <translation>Importar un mazo de tarjetas</translation>
    </message>
    <message>
        <source>Flashcard decks (*.apkg *.colpkg);;All files (*)</source>
        <extracomment>The open dialog&apos;s file types; the patterns in brackets stay as they are.</extracomment>
        <translation>Mazos de tarjetas (*.apkg *.colpkg);;Todos los archivos (*)</translation>
    </message>
    <message>
        <source>Choose the folder to keep in step through</source>
        <extracomment>The title of the dialog that chooses the folder the word book is kept in step through (a folder a sync tool or a cloud drive keeps on every computer).</extracomment>
        <translation>Elegir la carpeta para sincronizar</translation>
    </message>
</context>
</TS>
