; The demo's pattern ROM: every tile the screen and the sprites use, drawn
; here as text and turned into pattern bytes by the macros below while the
; program is assembled.
;
; A tile is 8x8 pixels with 2 bits per pixel, stored as 16 bytes: 8 bytes of
; the low bits of each row, then 8 bytes of the high bits. The pixel value
; picks one of the 4 colours of the palette the tile is drawn with; 0 is
; transparent (the backdrop colour for background tiles).
;
; Pixel characters:  .  colour 0     #  colour 1     +  colour 2     @  colour 3

; ---------------------------------------------------------------------------
; Macros

; art WIDTH: starts a picture WIDTH tiles wide. Follow it with rows of
; 8 * WIDTH pixels; every 8 rows emit WIDTH tiles, left to right. So a 16x16
; sprite (art 2, 16 rows) becomes its top-left, top-right, bottom-left and
; bottom-right tiles in that order.
.macro art width
  art_width .set width
  art_row .set 0
.endmacro

.macro row pixels
  .assert .strlen(pixels) = art_width * 8, error, "row has the wrong number of pixels"
  ; Work out the two bit-plane bytes of this row for every tile of the picture.
  .repeat art_width, tile
    .repeat 2, plane
      art_bits .set 0
      .repeat 8, column
        art_char .set .strat(pixels, tile * 8 + column)
        .if art_char = '.'
          art_value .set 0
        .elseif art_char = '#'
          art_value .set 1
        .elseif art_char = '+'
          art_value .set 2
        .elseif art_char = '@'
          art_value .set 3
        .else
          .error "pixel must be one of . # + @"
        .endif
        .if (art_value >> plane) & 1
          art_bits .set art_bits | ($80 >> column)
        .endif
      .endrepeat
      .ident(.sprintf("art_%d_%d_%d", tile, plane, art_row)) .set art_bits
    .endrepeat
  .endrepeat
  ; After the eighth row the tiles are complete: emit them.
  art_row .set art_row + 1
  .if art_row = 8
    .repeat art_width, tile
      .repeat 2, plane
        .repeat 8, r
          .byte .ident(.sprintf("art_%d_%d_%d", tile, plane, r))
        .endrepeat
      .endrepeat
    .endrepeat
    art_row .set 0
  .endif
.endmacro

; tile_slot N: the next tile goes to number N of the current pattern table.
; Background tiles are numbered by the ASCII code of the character that stands
; for them in the screen layout, so text needs no translation.
.macro tile_slot number
  .assert * - TABLE_START <= (number) * 16, error, "tiles out of order"
  .res (number) * 16 - (* - TABLE_START)
.endmacro

.segment "CHARS"

; ---------------------------------------------------------------------------
; Pattern table 0 ($0000): the background.
pattern_table_0:
.define TABLE_START pattern_table_0

; Tile 0 stays empty.

tile_slot ' '
art 1
row "........"
row "........"
row "........"
row "........"
row "........"
row "........"
row "........"
row "........"

; A block of the big title: light top-left edge, dark bottom-right edge.
tile_slot '#'
art 1
row "#######."
row "#++++++@"
row "#++++++@"
row "#++++++@"
row "#++++++@"
row "#++++++@"
row "#++++++@"
row ".@@@@@@@"

; Inside of a mountain.
tile_slot '%'
art 1
row "++++++++"
row "+++#++++"
row "++++++++"
row "++++++#+"
row "++++++++"
row "+#++++++"
row "++++++++"
row "+++++#++"

; Earth.
tile_slot '&'
art 1
row "@@@@@@@@"
row "@@+@@@@@"
row "@@@@@@@@"
row "@@@@@@+@"
row "@@@@@@@@"
row "@+@@@@@@"
row "@@@@@@@@"
row "@@@@+@@@"

; Snowy peak: left half, then right half.
tile_slot '('
art 1
row ".......@"
row "......@@"
row ".....@@@"
row "....@@@@"
row "...#@@+@"
row "..#+@+++"
row ".#++++++"
row "#+++++++"

tile_slot ')'
art 1
row "@......."
row "@@......"
row "@@@....."
row "@@@@...."
row "@+@@#..."
row "+++@+#.."
row "++++++#."
row "+++++++#"

; A bright star.
tile_slot '*'
art 1
row "........"
row "....#..."
row "....#..."
row "..##@##."
row "....#..."
row "....#..."
row "........"
row "........"

; Earth with a stone in it.
tile_slot ','
art 1
row "@@@@@@@@"
row "@@@++@@@"
row "@@++++@@"
row "@@+++#@@"
row "@@@++@@@"
row "@@@@@@@@"
row "@+@@@@@@"
row "@@@@@@@@"

; Mountain side going up to the right.
tile_slot '/'
art 1
row ".......#"
row "......#+"
row ".....#++"
row "....#+++"
row "...#++++"
row "..#+++++"
row ".#++++++"
row "#+++++++"

; The digits 0-9 at their ASCII codes $30-$39.
tile_slot '0'
art 1
row ".###...."
row "#...#..."
row "#..##..."
row "#.#.#..."
row "##..#..."
row "#...#..."
row ".###...."
row "........"

art 1
row "..#....."
row ".##....."
row "..#....."
row "..#....."
row "..#....."
row "..#....."
row ".###...."
row "........"

art 1
row ".###...."
row "#...#..."
row "....#..."
row "..##...."
row ".#......"
row "#......."
row "#####..."
row "........"

art 1
row ".###...."
row "#...#..."
row "....#..."
row "..##...."
row "....#..."
row "#...#..."
row ".###...."
row "........"

art 1
row "...#...."
row "..##...."
row ".#.#...."
row "#..#...."
row "#####..."
row "...#...."
row "...#...."
row "........"

art 1
row "#####..."
row "#......."
row "####...."
row "....#..."
row "....#..."
row "#...#..."
row ".###...."
row "........"

art 1
row "..##...."
row ".#......"
row "#......."
row "####...."
row "#...#..."
row "#...#..."
row ".###...."
row "........"

art 1
row "#####..."
row "....#..."
row "...#...."
row "..#....."
row ".#......"
row ".#......"
row ".#......"
row "........"

art 1
row ".###...."
row "#...#..."
row "#...#..."
row ".###...."
row "#...#..."
row "#...#..."
row ".###...."
row "........"

art 1
row ".###...."
row "#...#..."
row "#...#..."
row ".####..."
row "....#..."
row "...#...."
row ".##....."
row "........"

tile_slot ':'
art 1
row "........"
row "..#....."
row "..#....."
row "........"
row "..#....."
row "..#....."
row "........"
row "........"

; Grass on top of the earth.
tile_slot '='
art 1
row "........"
row "#..#...#"
row "##.##.##"
row "########"
row "+#+##+#+"
row "++++++++"
row "@+@+@+@+"
row "@@@@@@@@"

; The letters A-Z at their ASCII codes $41-$5A.
tile_slot 'A'
art 1
row ".###...."
row "#...#..."
row "#...#..."
row "#####..."
row "#...#..."
row "#...#..."
row "#...#..."
row "........"

art 1              ; B
row "####...."
row "#...#..."
row "#...#..."
row "####...."
row "#...#..."
row "#...#..."
row "####...."
row "........"

art 1              ; C
row ".###...."
row "#...#..."
row "#......."
row "#......."
row "#......."
row "#...#..."
row ".###...."
row "........"

art 1              ; D
row "####...."
row "#...#..."
row "#...#..."
row "#...#..."
row "#...#..."
row "#...#..."
row "####...."
row "........"

art 1              ; E
row "#####..."
row "#......."
row "#......."
row "####...."
row "#......."
row "#......."
row "#####..."
row "........"

art 1              ; F
row "#####..."
row "#......."
row "#......."
row "####...."
row "#......."
row "#......."
row "#......."
row "........"

art 1              ; G
row ".###...."
row "#...#..."
row "#......."
row "#.###..."
row "#...#..."
row "#...#..."
row ".####..."
row "........"

art 1              ; H
row "#...#..."
row "#...#..."
row "#...#..."
row "#####..."
row "#...#..."
row "#...#..."
row "#...#..."
row "........"

art 1              ; I
row ".###...."
row "..#....."
row "..#....."
row "..#....."
row "..#....."
row "..#....."
row ".###...."
row "........"

art 1              ; J
row "..###..."
row "...#...."
row "...#...."
row "...#...."
row "...#...."
row "#..#...."
row ".##....."
row "........"

art 1              ; K
row "#...#..."
row "#..#...."
row "#.#....."
row "##......"
row "#.#....."
row "#..#...."
row "#...#..."
row "........"

art 1              ; L
row "#......."
row "#......."
row "#......."
row "#......."
row "#......."
row "#......."
row "#####..."
row "........"

art 1              ; M
row "#...#..."
row "##.##..."
row "#.#.#..."
row "#.#.#..."
row "#...#..."
row "#...#..."
row "#...#..."
row "........"

art 1              ; N
row "#...#..."
row "#...#..."
row "##..#..."
row "#.#.#..."
row "#..##..."
row "#...#..."
row "#...#..."
row "........"

art 1              ; O
row ".###...."
row "#...#..."
row "#...#..."
row "#...#..."
row "#...#..."
row "#...#..."
row ".###...."
row "........"

art 1              ; P
row "####...."
row "#...#..."
row "#...#..."
row "####...."
row "#......."
row "#......."
row "#......."
row "........"

art 1              ; Q
row ".###...."
row "#...#..."
row "#...#..."
row "#...#..."
row "#.#.#..."
row "#..#...."
row ".##.#..."
row "........"

art 1              ; R
row "####...."
row "#...#..."
row "#...#..."
row "####...."
row "#.#....."
row "#..#...."
row "#...#..."
row "........"

art 1              ; S
row ".###...."
row "#...#..."
row "#......."
row ".###...."
row "....#..."
row "#...#..."
row ".###...."
row "........"

art 1              ; T
row "#####..."
row "..#....."
row "..#....."
row "..#....."
row "..#....."
row "..#....."
row "..#....."
row "........"

art 1              ; U
row "#...#..."
row "#...#..."
row "#...#..."
row "#...#..."
row "#...#..."
row "#...#..."
row ".###...."
row "........"

art 1              ; V
row "#...#..."
row "#...#..."
row "#...#..."
row "#...#..."
row "#...#..."
row ".#.#...."
row "..#....."
row "........"

art 1              ; W
row "#...#..."
row "#...#..."
row "#...#..."
row "#.#.#..."
row "#.#.#..."
row "##.##..."
row "#...#..."
row "........"

art 1              ; X
row "#...#..."
row "#...#..."
row ".#.#...."
row "..#....."
row ".#.#...."
row "#...#..."
row "#...#..."
row "........"

art 1              ; Y
row "#...#..."
row "#...#..."
row ".#.#...."
row "..#....."
row "..#....."
row "..#....."
row "..#....."
row "........"

art 1              ; Z
row "#####..."
row "....#..."
row "...#...."
row "..#....."
row ".#......"
row "#......."
row "#####..."
row "........"

; Mountain side going down to the right.
tile_slot '\'
art 1
row "#......."
row "+#......"
row "++#....."
row "+++#...."
row "++++#..."
row "+++++#.."
row "++++++#."
row "+++++++#"

; The bar under the status area. Sprite 0 hides behind its solid rows 1-4.
tile_slot '_'
art 1
row "........"
row "@@@@@@@@"
row "++++++++"
row "++++++++"
row "@@@@@@@@"
row "........"
row "........"
row "........"

; A faint star.
tile_slot '`'
art 1
row "........"
row "........"
row "........"
row "...#...."
row "........"
row "........"
row "........"
row "........"

; The moon, 2x2 tiles: { | on top, } ~ below.
tile_slot '{'
art 2
row "................"
row "......####......"
row "....########...."
row "...####@@####..."
row "..####@@@@####.."
row "..#####@@######."
row ".##############."
row ".#########@@###."
row ".########@@@@##."
row ".###@@####@@###."
row "..#@@@@#######.."
row "..##@@########.."
row "...##########..."
row "....########...."
row "......####......"
row "................"

; ---------------------------------------------------------------------------
; Pattern table 1 ($1000): the sprites.
.res $1000 - (* - pattern_table_0)
pattern_table_1:
.undefine TABLE_START
.define TABLE_START pattern_table_1

; Tile 0 stays empty.

; Tile 1: sprite 0, the marker of the status bar split. Its first row is
; opaque, so the sprite-0 hit comes on the sprite's first line; the sprite is
; drawn behind the bar's solid rows and so never seen.
tile_slot 1
art 1
row "########"
row "########"
row "########"
row "########"
row "........"
row "........"
row "........"
row "........"

; Tiles 2-5: the little creature the D-pad moves (16x16).
tile_slot 2
art 2
row "................"
row ".....######....."
row "...##++++++##..."
row "..#++++++++++#.."
row ".#++@@@++@@@++#."
row ".#+@@#@++@#@@+#."
row "#++@@#@++@#@@++#"
row "#+++@@@++@@@+++#"
row "#++++++++++++++#"
row "#+++#++++++#+++#"
row "#++++######++++#"
row ".#++++++++++++#."
row ".#++++++++++++#."
row "..##++++++++##.."
row "...##.####.##..."
row "..###......###.."
