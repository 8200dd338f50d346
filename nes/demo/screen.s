; What the demo puts on screen at start: the palette and the whole name table.
;
; The name table is written below as it appears: 30 rows of 32 characters,
; each character the number of the tile drawn there (tiles.s numbers the
; letters, digits and graphics by their ASCII codes). The cartridge uses
; horizontal mirroring, so $2000 and $2400 are the same table and the scrolling
; area wraps around after 256 pixels: its columns 31 and 0 meet.

.export palette, screen_layout, counter_field, tune_field

.segment "RODATA"

; Colour numbers of the console's 64-colour palette. $0F is black.
palette:
  ; Background palettes (picked per 16x16 area by the attribute table).
  .byte $0F, $30, $27, $17   ; 0 status bar: white text, orange bar
  .byte $0F, $30, $21, $00   ; 1 sky: stars and title; colour 2 is cycled by main.s
  .byte $0F, $1C, $0C, $20   ; 2 mountains: edge, body, snow
  .byte $0F, $2A, $17, $07   ; 3 ground: grass, stones, earth
  ; Sprite palettes. The first byte of each is not shown (transparent);
  ; it is written as the backdrop colour because $3F10 mirrors $3F00.
  .byte $0F, $06, $28, $30   ; 0 the creature: outline, body, eyes
  .byte $0F, $06, $28, $30
  .byte $0F, $06, $28, $30
  .byte $0F, $06, $28, $30

screen_layout:
  .byte "                                "   ;  0  status bar (does not scroll)
  .byte "  CORVANE DEMO    STARTS "         ;  1
counter_field:                               ;     the start counter goes here
  .byte                            "00000  "
  .byte "  A B SELECT:SFX START:TUNE "       ;  2
tune_field:                                  ;     "OFF" or "ON " goes here
  .byte                              "OFF "
  .byte "________________________________"   ;  3  bar with sprite 0 behind it
  .byte "  *        `          *      `  "   ;  4  scrolling area starts
  .byte "      `         *         `    *"   ;  5
  .byte " `                 `            "   ;  6
  .byte "  ### ### ##  # # ### #  # ###  "   ;  7  the title in blocks
  .byte "  #   # # # # # # # # ## # #    "   ;  8
  .byte "  #   # # ##  # # ### # ## ##   "   ;  9
  .byte "  #   # # # # # # # # #  # #    "   ; 10
  .byte "  ### ### # #  #  # # #  # ###  "   ; 11
  .byte "                                "   ; 12
  .byte "     *      `         *    {|   "   ; 13  { | } ~ is the moon
  .byte " `        *     `          }~ ` "   ; 14
  .byte "                     `          "   ; 15
  .byte "      ()                        "   ; 16  mountains
  .byte "     /%%\              /\       "   ; 17
  .byte "    /%%%%\     /\     /%%\      "   ; 18
  .byte "\  /%%%%%%\   /%%\   /%%%%\    /"   ; 19
  .byte "%\/%%%%%%%%\ /%%%%\ /%%%%%%\  /%"   ; 20
  .byte "%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%"   ; 21
  .byte "================================"   ; 22  ground
  .byte "&&&&&,&&&&&&&&&&&,&&&&&&&&&&,&&&"   ; 23
  .byte "&&,&&&&&&&&&&,&&&&&&&&&,&&&&&&&&"   ; 24
  .byte "&&&&&&&&&,&&&&&&&&&&&&&&&&&,&&&&"   ; 25
  .byte "&&&&&&,&&&&&&&&,&&&&&,&&&&&&&&&&"   ; 26
  .byte "&,&&&&&&&&&&&&&&&&&&&&&&&&,&&&&&"   ; 27
  .byte "&&&&&&&&&&&,&&&&&&&,&&&&&&&&&&&,"   ; 28
  .byte "&&&&,&&&&&&&&&&&&&&&&&&&,&&&&&&&"   ; 29

; Attribute table: one byte per 32x32-pixel block (4x4 tiles), 8 blocks to a
; row. Each byte holds four 2-bit palette numbers, for the block's top-left,
; top-right, bottom-left and bottom-right 16x16 quarters (bits 0-1 ... 6-7).
attributes:
  .byte $00, $00, $00, $00, $00, $00, $00, $00   ; rows  0-3:  status bar, palette 0
  .byte $55, $55, $55, $55, $55, $55, $55, $55   ; rows  4-7:  sky, palette 1
  .byte $55, $55, $55, $55, $55, $55, $55, $55   ; rows  8-11
  .byte $55, $55, $55, $55, $55, $55, $55, $55   ; rows 12-15
  .byte $AA, $AA, $AA, $AA, $AA, $AA, $AA, $AA   ; rows 16-19: mountains, palette 2
  .byte $FA, $FA, $FA, $FA, $FA, $FA, $FA, $FA   ; rows 20-21 mountains, 22-23 ground (3)
  .byte $FF, $FF, $FF, $FF, $FF, $FF, $FF, $FF   ; rows 24-27: ground, palette 3
  .byte $FF, $FF, $FF, $FF, $FF, $FF, $FF, $FF   ; rows 28-29

.assert attributes - screen_layout = 960, error, "the layout must have 30 rows of 32 tiles"
