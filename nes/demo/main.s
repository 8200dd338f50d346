; Corvane's demo cartridge: the main program.
;
; What happens, in order:
;  1. reset: the console starts here. We set up the processor, clear the RAM,
;     count this start in the battery-backed RAM, draw the screen and turn on
;     the picture and the vertical-blank interrupt (NMI).
;  2. Every frame, at the start of vertical blank, nmi copies the sprites to the
;     PPU, updates what changed on screen and sets the scroll for the status
;     bar at the top.
;  3. The main loop waits for that NMI, then for the sprite-0 hit, which tells
;     it that the PPU has drawn the status bar: from there on it scrolls the
;     picture. Then it reads the controller, moves the creature and runs the
;     sound (sound.s).
;
; Timing as this machine runs it: a frame is 263 lines of 113 CPU cycles.
; Lines 0-239 are drawn; vertical blank (and the NMI) starts at line 243.
; A scroll written during a line shows from the next line on.

.include "nes.inc"

.import sound_init, sound_update, toggle_tune
.import play_sfx_pulse, play_sfx_triangle, play_sfx_noise
.importzp tune_on
.import palette, screen_layout, counter_field, tune_field

PPUCTRL_ON = %10001000    ; NMI on, sprites from pattern table 1, background
                          ; from table 0, name table $2000, address step 1
PPUMASK_ON = %00011110    ; background and sprites on, also in the left 8 pixels
NAME_TABLE = $2000

; Sprite 0 marks the split between the status bar and the scrolling area.
; Its tile's first row is opaque, so the hit comes on its first line, Y + 1
; = 25, inside the bar (row 3, lines 24-31), which looks the same at every
; scroll: a line or two of delay before the new scroll shows cannot be seen.
SPLIT_Y    = 24
SPLIT_X    = 8
SPLIT_TILE = 1

; The creature: four sprites (1-4) making a 16x16 picture.
PLAYER_TILE    = 2        ; tiles 2-5 of pattern table 1
PLAYER_SPEED   = 2        ; pixels per frame
PLAYER_MIN_X   = 8
PLAYER_MAX_X   = 232
PLAYER_MIN_Y   = 32       ; the first line below the status bar
PLAYER_MAX_Y   = 220
PLAYER_START_X = 120
PLAYER_START_Y = 158      ; standing on the grass

HIDDEN_Y = $EF            ; a sprite with this Y is below the picture

; Offsets inside a 4-byte sprite entry.
SPRITE_Y    = 0
SPRITE_TILE = 1
SPRITE_ATTR = 2
SPRITE_X    = 3

; ---------------------------------------------------------------------------
.segment "HEADER"
  .byte "NES", $1A        ; signature of a cartridge image
  .byte 2                 ; program ROM: 2 x 16 KB
  .byte 1                 ; pattern ROM: 1 x 8 KB
  .byte %00000010         ; mapper 0 (bits 4-7), battery RAM (bit 1),
                          ; horizontal mirroring (bit 0 clear)
  .byte %00000000         ; mapper number bits 4-7: 0
  .res 8, 0

; ---------------------------------------------------------------------------
.segment "ZEROPAGE"
nmi_count:    .res 1      ; counts NMIs; the main loop waits for it to change
pad:          .res 1      ; buttons held this frame (BUTTON_* bits)
pad_new:      .res 1      ; buttons pressed this frame, not held the frame before
scroll_x:     .res 1      ; horizontal scroll of the area below the status bar
player_x:     .res 1
player_y:     .res 1
colour_index: .res 1      ; which of title_colours the title shows
shown_tune:   .res 1      ; the tune state the status bar shows
pointer:      .res 2
number:       .res 2      ; to_decimal's input

; The sprite table, copied to the PPU every frame. Sprite 1's Y and X
; ($0204 and $0207) are the creature's position; the tests read them.
.segment "OAM"
oam: .res 256
PLAYER_SPRITES = oam + 4

.segment "BSS"
digits: .res 5            ; to_decimal's output, five ASCII digits

; The battery-backed RAM ($6000-$7FFF) keeps its contents in the save file.
; Garbage or an empty file fails the signature test and starts the count anew.
.segment "SAVE"
save_signature: .res 2    ; "CV" once save_starts is valid
save_starts:    .res 2    ; how many times the cartridge was started (16 bits)

; ---------------------------------------------------------------------------
.segment "CODE"

reset:
  sei                     ; no interrupts during set-up
  cld                     ; no decimal mode (the console's 6502 has none anyway)
  ldx #$FF
  txs                     ; the stack starts at $01FF
  inx                     ; X = 0
  stx PPUCTRL             ; no NMI yet
  stx PPUMASK             ; picture off while we fill the PPU's memory
  stx DMC_FREQ            ; no sample interrupt
  lda #$40
  sta JOY2_FRAME          ; no frame interrupt from the sound unit

  jsr wait_vblank         ; let the PPU settle after power-on

  ; Clear the work RAM, $0000-$07FF.
  lda #0
  tax
@clear_ram:
  sta $0000, x
  sta $0100, x
  sta $0200, x
  sta $0300, x
  sta $0400, x
  sta $0500, x
  sta $0600, x
  sta $0700, x
  inx
  bne @clear_ram

  ; All 64 sprites out of sight until placed.
  lda #HIDDEN_Y
@hide_sprites:
  sta oam, x
  inx
  bne @hide_sprites

  jsr count_start
  jsr draw_screen
  jsr show_start_count
  jsr setup_sprites
  jsr sound_init

  ; Turn the picture on at the start of a vertical blank.
  jsr wait_vblank
  lda #>oam
  sta OAMDMA
  lda #PPUCTRL_ON
  sta PPUCTRL
  lda #PPUMASK_ON
  sta PPUMASK
  lda #0
  sta PPUSCROLL
  sta PPUSCROLL

main_loop:
  jsr wait_for_nmi
  jsr wait_for_split
  bcc @no_split           ; no hit this frame: leave the scroll alone
  lda scroll_x            ; from here on the picture scrolls
  sta PPUSCROLL
  lda #0
  sta PPUSCROLL
@no_split:
  jsr read_pads
  jsr move_player
  jsr place_player
  jsr handle_buttons
  jsr sound_update
  jsr cycle_colour
  inc scroll_x            ; one pixel a frame; it wraps at 256 like the name table
  jmp main_loop

; ---------------------------------------------------------------------------
; Frame synchronisation

; Waits until PPUSTATUS shows vertical blank (used before the NMI is on).
wait_vblank:
  bit PPUSTATUS
  bpl wait_vblank
  rts

; Waits for the next NMI.
wait_for_nmi:
  lda nmi_count
@wait:
  cmp nmi_count
  beq @wait
  rts

; Waits for the sprite-0 hit: PPUSTATUS bit 6 is set on the line where sprite
; 0's first opaque pixel row is drawn, and stays set until vertical blank.
; Returns with carry set after the hit, or carry clear when vertical blank came
; first (no hit this frame, for example with the picture off), so a missing
; hit never hangs the program.
wait_for_split:
@wait_clear:              ; first let the last frame's flags go
  bit PPUSTATUS           ; (V = bit 6, N = bit 7)
  bvs @wait_clear
  bmi @wait_clear
@wait_hit:
  bit PPUSTATUS
  bvs @hit
  bpl @wait_hit
  clc
  rts
@hit:
  sec
  rts

; The NMI: the start of vertical blank, when the PPU's memory can be changed.
nmi:
  pha
  txa
  pha
  tya
  pha

  lda #0                  ; copy the sprite table into the PPU
  sta OAMADDR
  lda #>oam
  sta OAMDMA

  bit PPUSTATUS           ; reset the PPUADDR/PPUSCROLL write toggle
  lda #$3F                ; the title's colour: palette 1, colour 2 ($3F06)
  sta PPUADDR
  lda #$06
  sta PPUADDR
  ldx colour_index
  lda title_colours, x
  sta PPUDATA

  lda tune_on             ; the tune's state in the status bar, when it changed
  cmp shown_tune
  beq @scroll
  sta shown_tune
  lda #>(NAME_TABLE + tune_field - screen_layout)
  sta PPUADDR
  lda #<(NAME_TABLE + tune_field - screen_layout)
  sta PPUADDR
  ldx #0                  ; "OFF"
  lda tune_on
  beq @text
  ldx #3                  ; "ON "
@text:
  ldy #3
@letter:
  lda tune_texts, x
  sta PPUDATA
  inx
  dey
  bne @letter

@scroll:
  ; The status bar is drawn unscrolled from name table $2000; the main loop
  ; scrolls the rest of the picture after the sprite-0 hit.
  lda #PPUCTRL_ON
  sta PPUCTRL
  lda #0
  sta PPUSCROLL
  sta PPUSCROLL

  inc nmi_count
  pla
  tay
  pla
  tax
  pla
irq:
  rti

; ---------------------------------------------------------------------------
; Controller and creature

; Reads controller 1 into pad and pad_new. Writing 1 then 0 to $4016 latches
; the buttons; then 8 reads give A, B, Select, Start, Up, Down, Left, Right in
; bit 0, which we shift into pad from the right.
read_pads:
  lda pad
  eor #$FF
  sta pad_new             ; buttons not held last frame (for now)
  lda #1
  sta JOY1
  lda #0
  sta JOY1
  ldx #8
@bit:
  lda JOY1
  lsr a                   ; bit 0 into carry
  rol pad                 ; carry into pad
  dex
  bne @bit
  lda pad
  and pad_new
  sta pad_new             ; held now and not before: newly pressed
  rts

; Moves the creature with the D-pad, keeping it below the status bar.
move_player:
  lda pad
  and #BUTTON_RIGHT
  beq @left
  lda player_x
  cmp #PLAYER_MAX_X
  bcs @left               ; at the right edge
  adc #PLAYER_SPEED       ; (carry is clear here)
  sta player_x
@left:
  lda pad
  and #BUTTON_LEFT
  beq @down
  lda player_x
  cmp #PLAYER_MIN_X + 1
  bcc @down               ; at the left edge
  sbc #PLAYER_SPEED       ; (carry is set here)
  sta player_x
@down:
  lda pad
  and #BUTTON_DOWN
  beq @up
  lda player_y
  cmp #PLAYER_MAX_Y
  bcs @up
  adc #PLAYER_SPEED
  sta player_y
@up:
  lda pad
  and #BUTTON_UP
  beq @done
  lda player_y
  cmp #PLAYER_MIN_Y + 1
  bcc @done
  sbc #PLAYER_SPEED
  sta player_y
@done:
  rts

; Puts the creature's four sprites at player_x, player_y.
place_player:
  lda player_y
  sta PLAYER_SPRITES + 0 + SPRITE_Y      ; top left
  sta PLAYER_SPRITES + 4 + SPRITE_Y      ; top right
  clc
  adc #8
  sta PLAYER_SPRITES + 8 + SPRITE_Y      ; bottom left
  sta PLAYER_SPRITES + 12 + SPRITE_Y     ; bottom right
  lda player_x
  sta PLAYER_SPRITES + 0 + SPRITE_X
  sta PLAYER_SPRITES + 8 + SPRITE_X
  clc
  adc #8
  sta PLAYER_SPRITES + 4 + SPRITE_X
  sta PLAYER_SPRITES + 12 + SPRITE_X
  rts

; Sprite 0 for the split, and the creature's tiles at its start position.
setup_sprites:
  lda #SPLIT_Y
  sta oam + SPRITE_Y
  lda #SPLIT_TILE
  sta oam + SPRITE_TILE
  lda #%00100000          ; behind the background, so the bar hides it
  sta oam + SPRITE_ATTR
  lda #SPLIT_X
  sta oam + SPRITE_X

  ldx #0                  ; sprite offset 0, 4, 8, 12
  ldy #PLAYER_TILE
@player_sprite:
  tya
  sta PLAYER_SPRITES + SPRITE_TILE, x
  lda #%00000000          ; in front, palette 0
  sta PLAYER_SPRITES + SPRITE_ATTR, x
  iny
  inx
  inx
  inx
  inx
  cpx #16
  bne @player_sprite

  lda #PLAYER_START_X
  sta player_x
  lda #PLAYER_START_Y
  sta player_y
  jmp place_player

; A plays a pulse note, B a triangle note, Select a noise burst; Start starts
; or stops the tune.
handle_buttons:
  lda pad_new
  and #BUTTON_A
  beq @b
  jsr play_sfx_pulse
@b:
  lda pad_new
  and #BUTTON_B
  beq @select
  jsr play_sfx_triangle
@select:
  lda pad_new
  and #BUTTON_SELECT
  beq @start
  jsr play_sfx_noise
@start:
  lda pad_new
  and #BUTTON_START
  beq @done
  jsr toggle_tune
@done:
  rts

; Every 8 frames the title takes the next of its colours (the NMI writes it).
cycle_colour:
  lda nmi_count
  and #7
  bne @done
  ldx colour_index
  inx
  cpx #title_colours_end - title_colours
  bcc @store
  ldx #0
@store:
  stx colour_index
@done:
  rts

; ---------------------------------------------------------------------------
; Battery RAM and the screen

; Counts this start in the battery RAM. Without a valid signature (first run,
; no save file, or garbage) the count starts again from 0; it stops at 65535.
count_start:
  lda save_signature + 0
  cmp #'C'
  bne @fresh
  lda save_signature + 1
  cmp #'V'
  beq @count
@fresh:
  lda #0
  sta save_starts + 0
  sta save_starts + 1
  lda #'C'
  sta save_signature + 0
  lda #'V'
  sta save_signature + 1
@count:
  inc save_starts + 0
  bne @done
  inc save_starts + 1
  bne @done
  dec save_starts + 0     ; passed 65535: stay there
  dec save_starts + 1
@done:
  rts

; Writes the palette and the whole name table (the layout and attribute
; table in screen.s, 1024 bytes) while the picture is off.
draw_screen:
  bit PPUSTATUS           ; reset the PPUADDR write toggle
  lda #$3F
  sta PPUADDR
  lda #$00
  sta PPUADDR
  ldx #0
@palette:
  lda palette, x
  sta PPUDATA
  inx
  cpx #32
  bne @palette

  lda #>NAME_TABLE
  sta PPUADDR
  lda #<NAME_TABLE
  sta PPUADDR
  lda #<screen_layout
  sta pointer + 0
  lda #>screen_layout
  sta pointer + 1
  ldx #4                  ; 4 pages of 256 bytes
  ldy #0
@copy:
  lda (pointer), y
  sta PPUDATA
  iny
  bne @copy
  inc pointer + 1
  dex
  bne @copy
  rts

; Writes the start count over the "00000" in the status bar.
show_start_count:
  lda save_starts + 0
  sta number + 0
  lda save_starts + 1
  sta number + 1
  jsr to_decimal
  lda #>(NAME_TABLE + counter_field - screen_layout)
  sta PPUADDR
  lda #<(NAME_TABLE + counter_field - screen_layout)
  sta PPUADDR
  ldx #0
@digit:
  lda digits, x
  sta PPUDATA
  inx
  cpx #5
  bne @digit
  rts

; Turns the 16-bit number into five ASCII digits: for each power of ten,
; count how often it can be subtracted.
to_decimal:
  ldx #0
@next_digit:
  lda #'0'
  sta digits, x
@subtract:
  lda number + 0
  sec
  sbc powers_low, x
  tay
  lda number + 1
  sbc powers_high, x
  bcc @digit_done         ; would go below 0: this digit is complete
  sta number + 1
  sty number + 0
  inc digits, x
  jmp @subtract
@digit_done:
  inx
  cpx #5
  bne @next_digit
  rts

.segment "RODATA"

powers_low:  .lobytes 10000, 1000, 100, 10, 1
powers_high: .hibytes 10000, 1000, 100, 10, 1

tune_texts: .byte "OFF", "ON "

; The bright row of the console's colours.
title_colours:
  .byte $21, $22, $23, $24, $25, $26, $27, $28, $29, $2A, $2B, $2C
title_colours_end:

; ---------------------------------------------------------------------------
.segment "VECTORS"
  .word nmi, reset, irq
