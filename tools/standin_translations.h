// The stand-in pack's texts in the languages after English that the options page offers, by the
// English text they translate. Each language's text table holds these in place of the English
// ones. The pack's fonts draw Latin, Greek and Cyrillic letters only, so Japanese, Korean and
// Chinese are written in Latin letters (Hepburn romaji, the Revised Romanization and pinyin
// without tone marks).
#pragma once

#include <array>
#include <string>
#include <vector>

namespace standin_translations {

// The languages of the table's columns, by their keys.
inline constexpr std::array<const char*, 7> kLanguageKeys = {"fr", "de", "es", "it", "ja", "ko", "zh"};

// One row of the table, found by its English wording rather than by an id. The wording is
// therefore a key shared with whatever code supplies the text: the titles and goals in `rooms()`,
// such as "The docks" and "The hall is behind you. The way on is at the far end of the docks",
// stand here letter for letter, and rewording one there without its row here makes
// `translation_of` miss it. The row holds plain pointers to string literals, which live as long as
// the program, so copying a row copies no text and nothing has to be freed.
struct Translation {
    const char* english;
    std::array<const char*, 7> texts;  // in the order of kLanguageKeys
};

// clang-format off
inline const std::vector<Translation>& translations() {
    static const std::vector<Translation> all = {
        // The program's name stays as it is.
        {"cvpc native", {"cvpc native", "cvpc native", "cvpc native", "cvpc native", "cvpc native",
                         "cvpc native", "cvpc native"}},
        // So do the signs of the option rows' arrows.
        {"<", {"<", "<", "<", "<", "<", "<", "<"}},
        {">", {">", ">", ">", ">", ">", ">", ">"}},
        {"\u2013", {"\u2013", "\u2013", "\u2013", "\u2013", "\u2013", "\u2013", "\u2013"}},
        {"+", {"+", "+", "+", "+", "+", "+", "+"}},
        {"This is the stand-in game library with its stand-in assets. The game itself and its assets are not part of this build.",
         {"Ceci est la biblioth\u00e8que de jeu de remplacement avec ses ressources de remplacement. Le jeu lui-m\u00eame et ses ressources ne font pas partie de cette version.",
          "Dies ist die Ersatz-Spielbibliothek mit ihren Ersatz-Ressourcen. Das Spiel selbst und seine Ressourcen sind nicht Teil dieses Builds.",
          "Esta es la biblioteca de juego sustituta con sus recursos sustitutos. El juego en s\u00ed y sus recursos no forman parte de esta compilaci\u00f3n.",
          "Questa \u00e8 la libreria di gioco sostitutiva con le sue risorse sostitutive. Il gioco vero e proprio e le sue risorse non fanno parte di questa build.",
          "Kore wa daiyaku no geemu raiburari to daiyaku no shisan desu. Geemu jitai to sono shisan wa kono birudo ni fukumarete imasen.",
          "Igeoseun daeyeok geim raibeureori-wa daeyeok jawonimnida. Geim jache-wa geu jawoneun i bildeu-e pohamdoeji anseumnida.",
          "Zhe shi tidai youxi ku ji qi tidai ziyuan. Youxi benshen ji qi ziyuan bu baohan zai ci goujian zhong."}},
        {"Stand-in pack", {"Pack de remplacement", "Ersatzpaket", "Paquete sustituto", "Pacchetto sostitutivo",
                           "Daiyaku pakku", "Daeyeok paek", "Tidai ziyuanbao"}},
        {"Tap to go on", {"Touchez pour continuer", "Tippen, um fortzufahren", "Toca para continuar",
                          "Tocca per continuare", "Tappu shite tsugi e", "Nulleoseo gyesok", "Dianji jixu"}},
        {"Tap to start", {"Touchez pour commencer", "Tippen zum Starten", "Toca para empezar", "Tocca per iniziare",
                          "Tappu shite sutaato", "Nulleoseo sijak", "Dianji kaishi"}},
        {"Model viewer", {"Visionneuse de mod\u00e8les", "Modellbetrachter", "Visor de modelos",
                          "Visualizzatore di modelli", "Moderu byuua", "Model byueo", "Moxing chakanqi"}},
        // The levels' titles and their messages.
        {"The hall", {"Le hall", "Die Halle", "La sala", "La sala", "Hiroma", "Keun bang", "Dating"}},
        {"The docks", {"Les quais", "Die Docks", "Los muelles", "Il molo", "Hatoba", "Budu", "Matou"}},
        {"Under the hill", {"Sous la colline", "Unterm H\u00fcgel", "Bajo la colina", "Sotto la collina",
                            "Oka no shita", "Eondeok arae", "Shan xia"}},
        {"Find the switch that unlocks the door",
         {"Trouvez l'interrupteur qui d\u00e9verrouille la porte", "Finde den Schalter, der die T\u00fcr entriegelt",
          "Encuentra el interruptor que abre la puerta", "Trova l'interruttore che sblocca la porta",
          "Doa no rokku o hazusu suitchi o sagase", "Mun-eul yeoneun seuwichireul chajara",
          "Zhaodao jiesuo men de kaiguan"}},
        {"Checkpoint reached. The way out is past the yard",
         {"Point de contr\u00f4le atteint. La sortie est apr\u00e8s la cour",
          "Kontrollpunkt erreicht. Der Ausgang liegt hinter dem Hof",
          "Punto de control alcanzado. La salida est\u00e1 pasado el patio",
          "Checkpoint raggiunto. L'uscita \u00e8 oltre il cortile",
          "Chekku pointo ni toutatsu. Deguchi wa nakaniwa no mukou",
          "Chekeupointeu dochak. Chulguneun madang neomeo-e itda",
          "Daoda jianchadian. Chukou zai yuanzi de nabian"}},
        {"The hall is behind you. The way on is at the far end of the docks",
         {"Le hall est derri\u00e8re vous. La suite est au bout des quais",
          "Die Halle liegt hinter dir. Der Weg geht am Ende der Docks weiter",
          "La sala queda atr\u00e1s. El camino sigue al fondo de los muelles",
          "La sala \u00e8 alle spalle. La strada prosegue in fondo al molo",
          "Hiroma wa nukedashita. Saki e no michi wa hatoba no oku ni aru",
          "Keun bang-eul jinatda. Daeum gireun budu kkeut-e itda",
          "Dating yi zai shenhou. Qianjin de lu zai matou de jintou"}},
        {"The docks are behind you. The way out is at the far end, under the hill",
         {"Les quais sont derri\u00e8re vous. La sortie est au fond, sous la colline",
          "Die Docks liegen hinter dir. Der Ausgang ist am Ende, unterm H\u00fcgel",
          "Los muelles quedan atr\u00e1s. La salida est\u00e1 al fondo, bajo la colina",
          "Il molo \u00e8 alle spalle. L'uscita \u00e8 in fondo, sotto la collina",
          "Hatoba wa nukedashita. Deguchi wa oka no shita no oku ni aru",
          "Budu-reul jinatda. Chulguneun eondeok arae kkeut-e itda",
          "Matou yi zai shenhou. Chukou zai shan xia de jintou"}},
        // The front-end menu.
        {"On", {"Oui", "An", "S\u00ed", "S\u00ec", "On", "Kyeogi", "Kai"}},
        {"Off", {"Non", "Aus", "No", "No", "Ofu", "Kkeugi", "Guan"}},
        {"Music", {"Musique", "Musik", "M\u00fasica", "Musica", "Ongaku", "Eumak", "Yinyue"}},
        {"Effects", {"Effets", "Effekte", "Efectos", "Effetti", "Koukaon", "Hyogwaeum", "Yinxiao"}},
        {"Brightness", {"Luminosit\u00e9", "Helligkeit", "Brillo", "Luminosit\u00e0", "Akarusa", "Balgi", "Liangdu"}},
        {"Language", {"Langue", "Sprache", "Idioma", "Lingua", "Gengo", "Eoneo", "Yuyan"}},
        {"Subtitles", {"Sous-titres", "Untertitel", "Subt\u00edtulos", "Sottotitoli", "Jimaku", "Jamak", "Zimu"}},
        {"Phone vibration", {"Vibreur", "Vibration", "Vibraci\u00f3n", "Vibrazione", "Shindou", "Jindong", "Zhendong"}},
        {"Ignore flicks", {"Ignorer gestes", "Ohne Wischen", "Ignorar gestos", "Ignora gesti", "Furikku mushi",
                           "Peullik musi", "Hulue huadong"}},
        {"Empty", {"Vide", "Leer", "Vac\u00edo", "Vuoto", "Aki", "Bieo isseum", "Kong"}},
        {"New game", {"Nouvelle partie", "Neues Spiel", "Nueva partida", "Nuova partita", "Atarashii geemu",
                      "Sae geim", "Xin youxi"}},
        {"Unreadable", {"Illisible", "Unlesbar", "Ilegible", "Illeggibile", "Yomemasen", "Ilgeul su eopseum",
                        "Wufa duqu"}},
        {"Unknown level", {"Niveau inconnu", "Unbekanntes Level", "Nivel desconocido", "Livello sconosciuto",
                           "Fumei na suteeji", "Al su eomneun rebel", "Weizhi guanka"}},
        {"Normal", {"Normal", "Normal", "Normal", "Normale", "Futsuu", "Botong", "Putong"}},
        {"Hard", {"Difficile", "Schwer", "Dif\u00edcil", "Difficile", "Kibishii", "Hadeu", "Kunnan"}},
        {"Easy", {"Facile", "Leicht", "F\u00e1cil", "Facile", "Yasashii", "Swium", "Jiandan"}},
        {"Play", {"Jouer", "Spielen", "Jugar", "Gioca", "Purei", "Peullei", "Kaishi"}},
        {"Options", {"Options", "Optionen", "Opciones", "Opzioni", "Opushon", "Opsyeon", "Xuanxiang"}},
        {"Extras", {"Bonus", "Extras", "Extras", "Extra", "Omake", "Buga gineung", "Ewai neirong"}},
        {"More", {"Plus", "Mehr", "M\u00e1s", "Altro", "Sonota", "Deo bogi", "Gengduo"}},
        {"Saved games", {"Parties sauvegard\u00e9es", "Spielst\u00e4nde", "Partidas guardadas", "Partite salvate",
                         "Seebu deeta", "Jeojangdoen geim", "Cundang"}},
        {"Slot 1", {"Jeu 1", "Platz 1", "Slot 1", "Slot 1", "Waku 1", "Kan 1", "Dang 1"}},
        {"Slot 2", {"Jeu 2", "Platz 2", "Slot 2", "Slot 2", "Waku 2", "Kan 2", "Dang 2"}},
        {"Slot 3", {"Jeu 3", "Platz 3", "Slot 3", "Slot 3", "Waku 3", "Kan 3", "Dang 3"}},
        {"Game finished", {"Partie termin\u00e9e", "Spiel beendet", "Partida terminada", "Partita finita",
                           "Geemu kuria", "Geim wallyo", "Youxi wancheng"}},
        {"Delete", {"Effacer", "L\u00f6schen", "Borrar", "Elimina", "Sakujo", "Sakje", "Shanchu"}},
        {"Delete the saved game of this slot?",
         {"Effacer la partie sauvegard\u00e9e de cet emplacement ?", "Das gespeicherte Spiel dieses Platzes l\u00f6schen?",
          "\u00bfBorrar la partida guardada de esta ranura?", "Eliminare la partita salvata di questo slot?",
          "Kono suroto no seebu deeta o sakujo shimasu ka?", "I seullos-ui jeojangdoen geimeul sakjehalkkayo?",
          "Shanchu ci cao wei de cundang ma?"}},
        {"Back", {"Retour", "Zur\u00fcck", "Atr\u00e1s", "Indietro", "Modoru", "Dwiro", "Fanhui"}},
        {"Apply", {"Appliquer", "\u00dcbernehmen", "Aplicar", "Applica", "Tekiyou", "Jeogyong", "Yingyong"}},
        {"Start", {"Commencer", "Starten", "Empezar", "Inizia", "Sutaato", "Sijak", "Kaishi"}},
        {"Nothing to unlock in the stand-in game",
         {"Rien \u00e0 d\u00e9bloquer dans le jeu de remplacement", "Im Ersatzspiel gibt es nichts freizuschalten",
          "No hay nada que desbloquear en el juego sustituto", "Niente da sbloccare nel gioco sostitutivo",
          "Daiyaku geemu ni wa kaijo suru mono wa arimasen",
          "Daeyeok geim-eneun jamgeum haeje hal geosi eopseumnida",
          "Tidai youxi zhong meiyou keyi jiesuo de neirong"}},
        {"The stand-in game has no more pages",
         {"Le jeu de remplacement n'a pas d'autres pages", "Das Ersatzspiel hat keine weiteren Seiten",
          "El juego sustituto no tiene m\u00e1s p\u00e1ginas", "Il gioco sostitutivo non ha altre pagine",
          "Daiyaku geemu ni wa hoka no peeji wa arimasen", "Daeyeok geim-eneun deo isang peijiga eopseumnida",
          "Tidai youxi meiyou gengduo yemian"}},
        {"OK", {"OK", "OK", "Aceptar", "OK", "OK", "Hwagin", "Queding"}},
        {"The game is won: the hall, the docks and the hill are behind you",
         {"Partie gagn\u00e9e : le hall, les quais et la colline sont derri\u00e8re vous",
          "Das Spiel ist gewonnen: Halle, Docks und H\u00fcgel liegen hinter dir",
          "\u00a1Has ganado el juego! La sala, los muelles y la colina quedan atr\u00e1s",
          "Hai vinto il gioco: la sala, il molo e la collina sono alle spalle",
          "Geemu kuria! Hiroma mo hatoba mo oka mo nukedashita",
          "Geim seungni! Keun bang, budu, eondeok-eul modu jinatda",
          "Youxi shengli! Dating, matou he shan dou yi zai shenhou"}},
        {"On Normal the creature's blows land as they are",
         {"En Normal, les coups de la cr\u00e9ature portent tels quels",
          "Auf Normal treffen die Schl\u00e4ge der Kreatur, wie sie sind",
          "En Normal, los golpes de la criatura llegan tal cual",
          "A Normale i colpi della creatura arrivano come sono",
          "Futsuu de wa kaibutsu no kougeki wa sono mama",
          "Botong: goemul-ui gonggyeogeun geudaero",
          "Putong: guaiwu de gongji bu bian"}},
        {"On Hard the creature's blows land harder, and rounds are few",
         {"En Difficile, la cr\u00e9ature frappe plus fort et les balles sont rares",
          "Auf Schwer schl\u00e4gt die Kreatur h\u00e4rter zu, und Munition ist knapp",
          "En Dif\u00edcil, la criatura golpea m\u00e1s fuerte y hay pocas balas",
          "A Difficile la creatura colpisce pi\u00f9 forte e le munizioni sono poche",
          "Kibishii de wa kaibutsu no kougeki ga tsuyoku, tama ga sukunai",
          "Hadeu: goemul-ui gonggyeogi deo sege, chongari jeokda",
          "Kunnan: guaiwu de gongji geng meng, zidan geng shao"}},
        {"On Easy the creature's blows land softly, and rounds are many",
         {"En Facile, la cr\u00e9ature frappe doucement et les balles abondent",
          "Auf Leicht schl\u00e4gt die Kreatur sanft zu, und Munition gibt es viel",
          "En F\u00e1cil, la criatura golpea suave y hay muchas balas",
          "A Facile la creatura colpisce piano e le munizioni abbondano",
          "Yasashii de wa kaibutsu no kougeki ga yowaku, tama ga ooi",
          "Swium: goemul-ui gonggyeogi yakago, chongari manta",
          "Jiandan: guaiwu de gongji geng qing, zidan geng duo"}},
        {"A new game offers Easy, Normal and Hard",
         {"Une nouvelle partie propose Facile, Normal et Difficile", "Ein neues Spiel bietet Leicht, Normal und Schwer",
          "Una nueva partida ofrece F\u00e1cil, Normal y Dif\u00edcil", "Una nuova partita offre Facile, Normale e Difficile",
          "Atarashii geemu de wa Yasashii, Futsuu, Kibishii o eraberu",
          "Sae geim: Swium, Botong, Hadeu jung seontaek",
          "Xin youxi ke xuan Jiandan, Putong he Kunnan"}},
        // The choice overlay at a new game's start.
        {"Choose how to begin", {"Choisissez comment commencer", "W\u00e4hle, wie du beginnst", "Elige c\u00f3mo empezar",
                                 "Scegli come iniziare", "Hajimekata o erabou", "Sijak bangbeobeul goreuseyo",
                                 "Xuanze kaishi de fangshi"}},
        {"Quietly", {"En silence", "Leise", "En silencio", "In silenzio", "Shizuka ni", "Joyonghi", "Qiaoqiao de"}},
        {"Steadily", {"Pas \u00e0 pas", "Stetig", "Con calma", "Con calma", "Jikkuri", "Kkujunhi", "Wenbu de"}},
        {"Boldly", {"Hardiment", "K\u00fchn", "Con audacia", "Con audacia", "Daitan ni", "Daedamhage", "Dadan de"}},
        {"Begin", {"Commencer", "Beginnen", "Empezar", "Inizia", "Hajimeru", "Sijak", "Kaishi"}},
        // The result, the interlude and the HUD.
        {"Level over", {"Niveau termin\u00e9", "Level vorbei", "Nivel terminado", "Livello finito", "Suteeji shuuryou",
                        "Rebel jongnyo", "Guanka jieshu"}},
        {"You were lost", {"Vous avez p\u00e9ri", "Du bist gefallen", "Has ca\u00eddo", "Sei caduto", "Chikara tsukita",
                           "Sseureojyeotda", "Ni dao xia le"}},
        {"Menu", {"Menu", "Men\u00fc", "Men\u00fa", "Menu", "Menyuu", "Menyu", "Caidan"}},
        {"Retry", {"R\u00e9essayer", "Nochmal", "Reintentar", "Riprova", "Ritorai", "Dasi hagi", "Chongshi"}},
        {"Restart? This level's progress is lost.",
         {"Recommencer ? La progression de ce niveau sera perdue.",
          "Neu starten? Der Fortschritt dieses Levels geht verloren.",
          "\u00bfReiniciar? Se perder\u00e1 el progreso de este nivel.",
          "Ricominciare? I progressi di questo livello andranno persi.",
          "Yarinaoshimasu ka? Kono suteeji no shinkou wa ushinawaremasu.",
          "Dasi sijakalkkayo? I rebel-ui jinhaeng sanghwangi sarajimnida.",
          "Chongxin kaishi? Ben guan de jindu jiang diushi."}},
        {"Restart the level?", {"Recommencer le niveau ?", "Level neu starten?", "\u00bfReiniciar el nivel?",
                                "Ricominciare il livello?", "Suteeji o yarinaoshimasu ka?",
                                "Rebel-eul dasi sijakalkkayo?", "Chongxin kaishi ben guan?"}},
        {"Go back to the last checkpoint?",
         {"Revenir au dernier point de contr\u00f4le ?", "Zum letzten Kontrollpunkt zur\u00fcck?",
          "\u00bfVolver al \u00faltimo punto de control?", "Tornare all'ultimo checkpoint?",
          "Saigo no chekku pointo ni modorimasu ka?", "Majimak chekeupointeuro doragalkkayo?",
          "Huidao shang yi ge jianchadian?"}},
        {"Quit? This level's progress is lost.",
         {"Quitter ? La progression de ce niveau sera perdue.", "Beenden? Der Fortschritt dieses Levels geht verloren.",
          "\u00bfSalir? Se perder\u00e1 el progreso de este nivel.", "Uscire? I progressi di questo livello andranno persi.",
          "Yamemasu ka? Kono suteeji no shinkou wa ushinawaremasu.",
          "Nagalkkayo? I rebel-ui jinhaeng sanghwangi sarajimnida.", "Tuichu? Ben guan de jindu jiang diushi."}},
        {"Quit to the menu?", {"Retourner au menu ?", "Zur\u00fcck zum Men\u00fc?", "\u00bfVolver al men\u00fa?",
                               "Tornare al menu?", "Menyuu ni modorimasu ka?", "Menyu-ro nagalkkayo?",
                               "Tuichu dao caidan?"}},
        {"Settings", {"R\u00e9glages", "Einstellungen", "Ajustes", "Impostazioni", "Settei", "Seoljeong", "Shezhi"}},
        {"Pause", {"Pause", "Pause", "Pausa", "Pausa", "Poozu", "Ilsi jeongji", "Zanting"}},
        {"Close", {"Fermer", "Schlie\u00dfen", "Cerrar", "Chiudi", "Tojiru", "Datgi", "Guanbi"}},
        {"Resume", {"Reprendre", "Weiter", "Continuar", "Riprendi", "Saikai", "Gyesok", "Jixu"}},
        {"To checkpoint", {"Au checkpoint", "Checkpoint", "Al checkpoint", "Al checkpoint", "Chuukanten e",
                           "Jeojangjeom", "Jianchadian"}},
        {"Restart level", {"Rejouer", "Neustart", "Reiniciar", "Ricomincia", "Yarinaosu", "Dasi sijak",
                           "Chong lai"}},
        {"Quit", {"Quitter", "Beenden", "Salir", "Esci", "Yameru", "Nagagi", "Tuichu"}},
        {"Yes", {"Oui", "Ja", "S\u00ed", "S\u00ec", "Hai", "Ye", "Shi"}},
        // The cards over the pick-ups.
        {"Pistol", {"Pistolet", "Pistole", "Pistola", "Pistola", "Pisutoru", "Gweonchong", "Shouqiang"}},
        {"Pistol rounds", {"Balles de pistolet", "Patronen", "Balas de pistola", "Colpi di pistola",
                           "Pisutoru no tama", "Gweonchong tan", "Shouqiang zidan"}},
        {"Relic", {"Relique", "Relikt", "Reliquia", "Reliquia", "Ibutsu", "Yumul", "Yiwu"}},
        {"Tap its marker to take it",
         {"Touchez son rep\u00e8re pour le prendre", "Zum Nehmen Markierung antippen",
          "Toca su marca para cogerlo", "Tocca il suo segno per prenderlo", "Maaku o tappu shite torou",
          "Pyosireul nulleo jubgi", "Dianji biaoji shiqu"}},
        {"No", {"Non", "Nein", "No", "No", "Iie", "Aniyo", "Fou"}},
    };
    // Hands out the table itself, not a copy. The vector is const and is never resized after it is
    // built, so references and pointers to its rows stay valid for the rest of the program, and
    // `translation_of` relies on this when it returns the address of a row. Returning the vector
    // by value would leave that address pointing into a temporary that is gone by the time the
    // caller reads it.
    return all;
}
// clang-format on

// The column of a language, or -1 for English and any language the table has no column for.
inline int column_of(const std::string& language) {
    // The `std::string` on the left makes the comparison one of characters, not of pointer
    // addresses. Only the exact key matches: "fr" gives 0 and "zh" gives 6, while "FR" or "fr-CA"
    // runs through all seven keys without a match, so a caller holding a longer locale name has to
    // cut it down to the two small letters first. The position found here is the column in each
    // row's `texts`, which is why reordering the keys without reordering the rows would show one
    // language's words under another's name.
    for (size_t i = 0; i < kLanguageKeys.size(); i++)
        if (language == kLanguageKeys[i]) return int(i);
    // A caller must test for this before using the result as an index: `std::array` takes an
    // unsigned index, so -1 would turn into a huge number and read far outside the seven texts.
    // "en" and an unlisted key such as "pt" give the same answer, so the result alone does not
    // tell a player who chose English from a language that has no column; in both cases there is
    // no translated text to fetch and the English one is what remains.
    return -1;
}

// The translation of an English text, or null when the table has none.
inline const Translation* translation_of(const std::string& english) {
    // The rows are walked from the top and the first match ends the search. Whole strings are
    // compared, so "Quit" passes over "Quit to the menu?", which stands earlier, and stops at its
    // own row. The loop variable has to be a reference: its address is returned, and with a copy
    // per turn that address would dangle as soon as the function ends. Together with `column_of`,
    // looking up "Yes" for "de" finds the row and then `texts[1]`, which is "Ja". Each lookup may
    // scan the full table, so a text needed over and over is better looked up once and kept.
    for (const Translation& t : translations())
        if (english == t.english) return &t;
    // Null has to be tested before `texts` is read. It differs from a row whose translation equals
    // the English, as "OK" has in French: there the row exists and its text can be used like any
    // other. A text put together at run time is found only if the finished string is itself a key:
    // "Slot 1" to "Slot 3" have rows of their own, while "Slot 4" ends here, because no row holds
    // a pattern with a number to fill in.
    return nullptr;
}

}  // namespace standin_translations
